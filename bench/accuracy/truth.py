"""The ground truth of the accuracy benchmark: which element an application's own
accessibility tree names at a point, and how a reply of the recorder compares with it.
Pure: it works on Node trees, which walk.py reads from the accessibility bus and the
tests script by hand."""

# Roles whose elements only hold others: never probed by themselves, though one may be
# the answer where nothing inside it covers the point.
CONTAINER_ROLES = {
    "application", "frame", "window", "dialog", "filler", "panel", "scroll pane",
    "viewport", "layered pane", "root pane", "glass pane", "split pane", "internal frame",
    "option pane", "section", "redundant object", "unknown", "invalid", "grouping", "form",
    "tool bar", "menu bar", "status bar", "page tab list", "document frame", "document text",
    "document web", "document spreadsheet", "document presentation", "separator",
    "landmark", "article", "block quote", "description list", "menu", "popup menu",
    "tool tip", "alert", "notification",
}

# An element that only shows text; inside one of the interactive roles it stands for
# that element, the way a user names what he points at.
TEXT_LEAF_ROLES = {"label", "static", "text", "paragraph", "icon", "image"}
INTERACTIVE_ROLES = {
    "push button", "toggle button", "link", "menu item", "check menu item",
    "radio menu item", "check box", "radio button", "page tab",
}
# How far up a text leaf looks for its interactive element: a label inside a box inside
# a button is common, anything further is another element's business.
TEXT_LEAF_REACH = 3

# Containers that lay their children out inside themselves and clip them there. Not the
# elements that file a popup or page under themselves though it shows elsewhere (a menu,
# a combo box, a notebook's tab), nor web content, which may overflow its box.
CLIPPING_ROLES = {
    "panel", "filler", "scroll pane", "viewport", "split pane", "layered pane", "root pane",
    "tool bar", "status bar",
}

# What files a popup under itself, though the popup shows elsewhere.
POPUP_OWNER_ROLES = {"menu", "popup menu", "combo box", "window", "dialog", "tool tip", "page tab"}

MENU_ITEM_ROLES = {"menu item", "check menu item", "radio menu item", "tear off menu item"}


class Node:
    """One element: role name, name, screen rectangle (x, y, width, height) or None,
    whether it shows, whether its text is editable, and its children."""

    def __init__(self, role, name="", rect=None, shown=True, editable=False, children=(), ref=None):
        self.role = role
        self.name = name
        self.rect = tuple(rect) if rect else None
        self.shown = shown
        self.editable = editable
        self.children = list(children)
        self.parent = None
        self.ref = ref  # the accessible it was read from, if any
        self.moved = (0, 0)  # how far settle_embedded moved it from what it reports
        self.manages = False  # it manages its descendants: only its first children were read
        for child in self.children:
            child.parent = self

    def ancestors(self):
        node = self.parent
        while node is not None:
            yield node
            node = node.parent

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def __repr__(self):
        return f"Node({self.role!r}, {self.name!r}, {self.rect})"


def area(rect):
    return rect[2] * rect[3]


def covers(rect, x, y):
    return rect is not None and rect[2] > 0 and rect[3] > 0 and \
        rect[0] <= x < rect[0] + rect[2] and rect[1] <= y < rect[1] + rect[3]


def centre(rect):
    return rect[0] + rect[2] // 2, rect[1] + rect[3] // 2


def rect_text(rect):
    """The recorder's text form of a rectangle: (left, top, right, bottom)."""
    return f"({rect[0]}, {rect[1]}, {rect[0] + rect[2]}, {rect[1] + rect[3]})"


def window_origin(window_rect, frame_size):
    """Where on the screen window extents count from, for a toolkit that reports only
    those: the X window's origin, moved in by the border that the toolkit keeps around
    its frame inside the X window (GTK 4's resize border, as wide on every side)."""
    dx = max(0, window_rect[2] - frame_size[0]) // 2
    dy = max(0, window_rect[3] - frame_size[1]) // 2
    return window_rect[0] + dx, window_rect[1] + dy


def is_text_leaf(node):
    return node.role in TEXT_LEAF_ROLES and not node.children and not node.editable


def interactive_for(node):
    """A text leaf inside an interactive element gives that element; anything else
    gives itself."""
    if not is_text_leaf(node):
        return node
    for reach, ancestor in enumerate(node.ancestors()):
        if reach >= TEXT_LEAF_REACH:
            break
        if ancestor.role in INTERACTIVE_ROLES:
            return ancestor
    return node


def empty(rect):
    """Extents that exist but cover nothing: such an element shows nothing inside it."""
    return rect is not None and (rect[2] <= 0 or rect[3] <= 0)


def lost_its_offset(parent, child):
    """Whether a child is placed from the wrong origin: of exactly its parent's size but
    elsewhere, or a pixel off in size and wholly outside its parent (Calc's sheet
    navigation buttons, 25 px below the tab bar that draws them, over the status bar),
    in both cases at most a menu bar's height or so away, along one axis (off on both, a
    Calc combo box's GTK part is where it is drawn, and the box around it is not)."""
    off_w, off_h = abs(child[2] - parent[2]), abs(child[3] - parent[3])
    if off_w > 1 or off_h > 1 or child[:2] == parent[:2]:
        return False
    if child[0] != parent[0] and child[1] != parent[1]:
        return False
    if (off_w or off_h) and not (abs(child[0] - parent[0]) <= 64 and abs(child[1] - parent[1]) <= 64 and (
            child[0] >= parent[0] + parent[2] or parent[0] >= child[0] + child[2] or
            child[1] >= parent[1] + parent[3] or parent[1] >= child[1] + child[3])):
        return False
    return True


def settle_embedded(root):
    """An element placed from the wrong origin (lost_its_offset) is a tree that one toolkit
    embeds in another (LibreOffice's own widgets inside their GTK host, off by the height
    of the menu bar): it and all below it move to where the parent is, which the host
    toolkit knows."""
    def shift(node, dx, dy):
        for n in node.walk():
            n.moved = (n.moved[0] + dx, n.moved[1] + dy)
            if n.rect is not None:
                n.rect = (n.rect[0] + dx, n.rect[1] + dy, n.rect[2], n.rect[3])

    for node in list(root.walk()):
        parent = node.parent
        if parent is None or node.rect is None or parent.rect is None or empty(node.rect):
            continue
        if lost_its_offset(parent.rect, node.rect):
            shift(node, parent.rect[0] - node.rect[0], parent.rect[1] - node.rect[1])
    return root


POPUP_ROLES = {"menu", "popup menu", "window", "dialog", "tool tip", "list", "list box"}


def settle_popups(root, popups):
    """A toolkit that gives extents in window coordinates counts a popup's (a GTK 4
    popover's) from the popup's own X window while filing it under the control that
    opened it: a showing popup-role element whose size is that of one of the
    application's popup windows `popups` (screen rectangles) moves onto that window, its
    subtree with it; each window takes one element, the outermost. A window larger by a
    shadow drawn around the popup holds it in its middle."""
    left = list(popups)
    for node in list(root.walk()):
        if not left:
            break
        if node.role not in POPUP_ROLES or not node.shown or node.rect is None or empty(node.rect) \
                or node.parent is None:
            continue
        for window in left:
            margin_x, margin_y = window[2] - node.rect[2], window[3] - node.rect[3]
            if not (0 <= margin_x <= 2 * POPUP_MARGIN and 0 <= margin_y <= 2 * POPUP_MARGIN):
                continue
            dx = window[0] + margin_x // 2 - node.rect[0]
            dy = window[1] + margin_y // 2 - node.rect[1]
            for n in node.walk():
                n.moved = (n.moved[0] + dx, n.moved[1] + dy)
                if n.rect is not None:
                    n.rect = (n.rect[0] + dx, n.rect[1] + dy, n.rect[2], n.rect[3])
            left.remove(window)
            break
    return root


def clipped_at(node, x, y):
    """Whether the element shows nothing at the point because its container clips it
    there: the nearest ancestor with a rectangle of its own (not one of the same place,
    a wrapper) is a clipping container that does not hold the point. LibreOffice gives
    a sidebar button a 24 x 24 place reaching over the document's scroll bar, outside
    its panel, where the scroll bar shows. And a viewport clips all that scrolls inside it
    (a Swing list's last row below the visible part), up to the element of a popup filed
    under it, which shows elsewhere."""
    for ancestor in node.ancestors():
        if ancestor.role in POPUP_OWNER_ROLES:
            break
        if ancestor.role == "viewport" and ancestor.rect is not None and not empty(ancestor.rect) \
                and not covers(ancestor.rect, x, y):
            return True
    for ancestor in node.ancestors():
        if ancestor.rect is None or ancestor.rect == node.rect:
            continue
        return ancestor.role in CLIPPING_ROLES and not covers(ancestor.rect, x, y)
    return False


def over_in_overlay(best, candidates):
    """GTK's overlay draws each overlay child over the ones before it (GTK 4's video
    shows its controls over its play icon while the pointer rests there): a candidate
    under a later child of an overlay above `best` is what shows. candidates: (node, key)
    of every candidate with none below it; the largest key wins among those under the
    later children."""
    def under(node, child):
        return node is child or child in node.ancestors()

    for overlay in best.ancestors():
        if overlay.name != "GtkOverlay":
            continue
        index = next(i for i, child in enumerate(overlay.children) if under(best, child))
        later = [(node, key) for node, key in candidates
                 if any(under(node, child) for child in overlay.children[index + 1:])]
        if later:
            return over_in_overlay(max(later, key=lambda c: c[1])[0], later)
    return best


def expected_at(root, x, y):
    """The deepest showing element whose rectangle holds the point, with the text-leaf
    rule applied; the root itself when nothing below it holds the point, None when the
    root does not either.

    Every showing element that holds the point is a candidate, whether or not its parent
    holds the point too (a notebook tab's page lies outside the tab), unless a clipping
    container hides it there (clipped_at). Of the candidates
    with no candidate below them, the smallest wins, and of equal ones the last in tree
    order, which toolkits paint last. Nothing inside an element of no area shows."""
    best, best_key = None, None
    order = 0
    candidates = []

    def visit(node):
        nonlocal best, best_key, order
        order += 1
        here = order
        if empty(node.rect):
            return False
        below = False
        for child in node.children:
            below = visit(child) or below
        if not node.shown or not covers(node.rect, x, y) or clipped_at(node, x, y):
            return below
        if not below:
            candidates.append((node, (-area(node.rect), here)))
            key = (-area(node.rect), here)
            if best_key is None or key > best_key:
                best, best_key = node, key
        return True

    visit(root)
    if best is None:
        return None
    return interactive_for(over_in_overlay(best, candidates))


# A toolkit that draws its popup's shadow itself leaves a margin around the popup's
# element inside its X window; a few dozen pixels a side at most.
POPUP_MARGIN = 64


def popup_node(root, window_rect):
    """The element that a popup's X window draws: the largest showing element inside the
    window that fills it but for a shadow margin (the outermost of equal ones), None
    when there is none. From the window, not from the element's role: a browser draws
    its application menu as a panel."""
    best = None
    for node in root.walk():
        r = node.rect
        if node is root or not node.shown or r is None or empty(r):
            continue
        inside = (window_rect[0] <= r[0] and window_rect[1] <= r[1] and
                  r[0] + r[2] <= window_rect[0] + window_rect[2] and r[1] + r[3] <= window_rect[1] + window_rect[3])
        if inside and window_rect[2] - r[2] <= 2 * POPUP_MARGIN and window_rect[3] - r[3] <= 2 * POPUP_MARGIN:
            if best is None or area(r) > area(best.rect):
                best = node
    return best


def changed_box(before, after, region):
    """The rectangle of the pixels that differ between two pictures of the same region
    (x, y, width, height; four bytes a pixel, rows in order), in screen coordinates; None
    when none differs."""
    x0, y0, w, h = region
    stride = 4 * w
    left = top = right = bottom = None
    for y in range(h):
        a, b = before[y * stride:(y + 1) * stride], after[y * stride:(y + 1) * stride]
        if a == b:
            continue
        xs = [x for x in range(w) if a[4 * x:4 * x + 3] != b[4 * x:4 * x + 3]]
        if not xs:
            continue
        top = y if top is None else top
        bottom = y
        left = xs[0] if left is None else min(left, xs[0])
        right = xs[-1] if right is None else max(right, xs[-1])
    if top is None:
        return None
    return x0 + left, y0 + top, right - left + 1, bottom - top + 1


def move_subtree(node, dx, dy):
    """Moves everything below the node (not the node itself) by (dx, dy), as drawn."""
    for n in node.walk():
        if n is not node and n.rect is not None:
            n.rect = (n.rect[0] + dx, n.rect[1] + dy, n.rect[2], n.rect[3])
            n.moved = (n.moved[0] + dx, n.moved[1] + dy)


def probe_targets(root, screen):
    """The controls to point at: showing elements of a non-container role whose centre
    lies on the screen (width, height), in tree order."""
    found = []
    for node in root.walk():
        if node is root or not node.shown or node.role in CONTAINER_ROLES:
            continue
        if node.rect is None or any(empty(n.rect) for n in (node, *node.ancestors())):
            continue
        x, y = centre(node.rect)
        if 0 <= x < screen[0] and 0 <= y < screen[1]:
            found.append(node)
    return found


def parse_rect_text(text):
    """(left, top, right, bottom) text back to (x, y, width, height); None when it is
    not one."""
    try:
        parts = [int(p) for p in text.strip().strip("()").split(",")]
    except (AttributeError, ValueError):
        return None
    if len(parts) != 4:
        return None
    return parts[0], parts[1], parts[2] - parts[0], parts[3] - parts[1]


def same(node, name, rect):
    return node.name == name and node.rect == rect


def between(rect, first, last):
    """Whether a rectangle lies between two reads of a growing element's extents: it
    holds the earlier one and lies within the later one."""
    def within(inner, outer):
        return (outer[0] <= inner[0] and outer[1] <= inner[1] and
                inner[0] + inner[2] <= outer[0] + outer[2] and inner[1] + inner[3] <= outer[1] + outer[3])
    return within(first, rect) and within(rect, last)


def judge(expected, control, before=None):
    """How the recorder's ControlInfo compares with the expected element: "right",
    "container" (an element that holds the expected one), "other" (any other element) or
    "none" (no element, or an answer without a rectangle). before: the expected element's
    extents read just before the reply was asked for, when they differ from those read
    after it (an overlay scroll bar grows under the pointer): a reply made meanwhile
    names it by a rectangle between the two."""
    if not control or "name" not in control:
        return "none"
    rect = parse_rect_text(control.get("rec", ""))
    if rect is None:
        return "none"
    name = control["name"]
    if same(expected, name, rect):
        return "right"
    if (before is not None and expected.rect is not None and before != expected.rect
            and name == expected.name and between(rect, before, expected.rect)):
        return "right"
    if any(same(a, name, rect) for a in expected.ancestors()):
        return "container"
    return "other"
