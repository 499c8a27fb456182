"""Reading the desktop for the ground truth: an application's accessibility tree by its
own walk (AT-SPI through python3-gi) and the X side (python3-xlib) that names windows.
Nothing here comes from the recorder."""

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
from Xlib import X, Xatom, display as xdisplay, error as xerror  # noqa: E402

from truth import Node  # noqa: E402

# Children beyond this many are not read from an element that manages its descendants
# (a table or tree of any size): the probe needs what shows, not every row.
MANAGED_CHILDREN = 60
# No sensible tree of a desktop window is deeper.
MAX_DEPTH = 40

Atspi.set_timeout(3000, 10000)


class Walker:
    """Reads one application's tree. coords "screen" asks for screen extents; "window"
    asks for window extents and adds the X window's origin, for toolkits that report
    only those."""

    def __init__(self, coords="screen", shown_state="showing"):
        self.coords = coords
        self.shown_state = Atspi.StateType.SHOWING if shown_state == "showing" else Atspi.StateType.VISIBLE
        self.origin = (0, 0)

    def extents(self, accessible):
        kind = Atspi.CoordType.WINDOW if self.coords == "window" else Atspi.CoordType.SCREEN
        try:
            e = accessible.get_extents(kind)
        except GLib.Error:
            return None
        # GTK 3 puts what is not on the screen at the smallest integer.
        if e.x <= -(1 << 30) or e.y <= -(1 << 30):
            return None
        return (e.x + self.origin[0], e.y + self.origin[1], e.width, e.height)

    def node(self, accessible, depth=0):
        try:
            role = accessible.get_role_name()
            name = accessible.get_name() or ""
            states = accessible.get_state_set()
            count = accessible.get_child_count()
        except GLib.Error:
            return None
        shown = states.contains(self.shown_state) and states.contains(Atspi.StateType.VISIBLE)
        editable = states.contains(Atspi.StateType.EDITABLE)
        children = []
        if depth < MAX_DEPTH and (shown or role == "application"):
            if states.contains(Atspi.StateType.MANAGES_DESCENDANTS):
                count = min(count, MANAGED_CHILDREN)
            for i in range(count):
                try:
                    child = accessible.get_child_at_index(i)
                except GLib.Error:
                    continue
                if child is not None:
                    read = self.node(child, depth + 1)
                    if read is not None:
                        children.append(read)
        rect = self.extents(accessible) if role != "application" else None
        if rect is not None and (rect[2] < 0 or rect[3] < 0):
            # Unknown extents (the Java bridge's frame): where its children are.
            known = [c.rect for c in children if c.rect and c.rect[2] > 0 and c.rect[3] > 0]
            rect = None
            if known:
                left, top = min(r[0] for r in known), min(r[1] for r in known)
                right, bottom = max(r[0] + r[2] for r in known), max(r[1] + r[3] for r in known)
                rect = (left, top, right - left, bottom - top)
        node = Node(role, name, rect, shown, editable, children, ref=accessible)
        node.manages = states.contains(Atspi.StateType.MANAGES_DESCENDANTS)
        return node

    def child_at(self, node, x, y):
        """The child under the point of an element that manages its descendants (a sheet,
        of which only the first children were read), by the element's own point query;
        it joins the tree. None when the element answers none."""
        kind = Atspi.CoordType.WINDOW if self.coords == "window" else Atspi.CoordType.SCREEN
        try:
            # In the element's own coordinates, as it reported them before settle_embedded.
            child = node.ref.get_accessible_at_point(x - self.origin[0] - node.moved[0],
                                                     y - self.origin[1] - node.moved[1], kind)
        except GLib.Error:
            return None
        if child is None:
            return None
        read = self.node(child, MAX_DEPTH - 1)
        if read is None or read.rect is None:
            return None
        read.rect = (read.rect[0] + node.moved[0], read.rect[1] + node.moved[1], read.rect[2], read.rect[3])
        read.parent = node
        node.children.append(read)
        return read


class ShownPopups:
    """The popups that applications said they showed (state showing set): Qt files its
    context menus under the application, which lists them not among its children, so
    that only this event names them. Listened to from the start; pump() delivers."""

    ROLES = {"menu", "popup menu", "window", "list", "list box"}

    def __init__(self):
        self.sources = []
        self.listener = Atspi.EventListener.new(self._on_event)
        self.listener.register("object:state-changed:showing")

    def _on_event(self, event):
        if event.detail1 == 1 and event.source is not None:
            self.sources = (self.sources + [event.source])[-8:]

    def pump(self):
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def showing(self, pid):
        """The popups of the process that show now, the newest first."""
        self.pump()
        found = []
        for source in reversed(self.sources):
            try:
                if source.get_process_id() != pid or source.get_role_name() not in self.ROLES:
                    continue
                states = source.get_state_set()
                if states.contains(Atspi.StateType.SHOWING) and not states.contains(Atspi.StateType.DEFUNCT):
                    found.append(source)
            except GLib.Error:
                continue
        return found


def applications():
    desktop = Atspi.get_desktop(0)
    found = []
    for i in range(desktop.get_child_count()):
        try:
            app = desktop.get_child_at_index(i)
            if app is not None:
                found.append((app.get_name() or "", app.get_process_id(), app))
        except GLib.Error:
            continue
    return found


class XSide:
    """The X windows: which top-level window shows at a point, its client window (the one
    with WM_STATE under a window manager, the top-level itself on a bare server), and
    that window's class, name, process and origin."""

    def __init__(self):
        self.display = xdisplay.Display()
        self.root = self.display.screen().root
        self.atoms = {name: self.display.intern_atom(name) for name in (
            "WM_STATE", "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_PID")}

    def close(self):
        self.display.close()

    def _viewable_rect(self, window):
        try:
            if window.get_attributes().map_state != X.IsViewable:
                return None
            g = window.get_geometry()
            at = self.root.translate_coords(window, 0, 0)
        except xerror.XError:
            return None
        return (at.x, at.y, g.width, g.height)

    def _client(self, window, depth=0):
        try:
            if window.get_full_property(self.atoms["WM_STATE"], X.AnyPropertyType) is not None:
                return window
            if depth >= 3:
                return None
            children = window.query_tree().children
        except xerror.XError:
            return None
        for child in reversed(children):
            found = self._client(child, depth + 1)
            if found is not None:
                return found
        return None

    def client_at(self, x, y):
        """The client window of the topmost viewable top-level window at the point."""
        for window in reversed(self.root.query_tree().children):
            rect = self._viewable_rect(window)
            if rect and rect[0] <= x < rect[0] + rect[2] and rect[1] <= y < rect[1] + rect[3]:
                return self._client(window) or window
        return None

    def clients(self):
        """Every viewable top-level client window, bottom to top."""
        found = []
        for window in self.root.query_tree().children:
            if self._viewable_rect(window):
                found.append(self._client(window) or window)
        return found

    def popups(self):
        """Every viewable override-redirect top-level window (the X windows of menus, lists
        and popovers) as {id: rectangle}."""
        found = {}
        for window in self.root.query_tree().children:
            try:
                redirect = window.get_attributes().override_redirect
            except xerror.XError:
                continue
            rect = self._viewable_rect(window) if redirect else None
            if rect and rect[2] > 1 and rect[3] > 1:
                found[window.id] = rect
        return found

    def picture(self, region):
        """The screen's pixels in the region (x, y, width, height), four bytes each."""
        x, y, w, h = region
        return self.root.get_image(x, y, w, h, X.ZPixmap, 0xffffffff).data

    def wm_class(self, window):
        try:
            got = window.get_wm_class()
        except xerror.XError:
            return None
        return got[1] if got else None

    def name(self, window):
        try:
            prop = window.get_full_property(self.atoms["_NET_WM_NAME"], self.atoms["UTF8_STRING"])
            if prop is not None and prop.value:
                value = prop.value
                return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)
            prop = window.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
        except xerror.XError:
            return None
        if prop is None:
            return None
        value = prop.value
        return value.decode("latin-1") if isinstance(value, bytes) else str(value)

    def pid(self, window):
        try:
            prop = window.get_full_property(self.atoms["_NET_WM_PID"], Xatom.CARDINAL)
        except xerror.XError:
            return None
        return int(prop.value[0]) if prop is not None and len(prop.value) else None

    def rect(self, window):
        return self._viewable_rect(window)
