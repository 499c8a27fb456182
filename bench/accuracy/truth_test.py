"""The ground truth's choice of the expected element and its judgement of a reply, over
scripted trees."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from truth import (Node, changed_box, expected_at, judge, move_subtree, popup_node, probe_targets,  # noqa: E402
                   rect_text, settle_embedded, settle_popups, window_origin)


def window():
    """A frame with a notebook (the current page outside its tab, a hidden page over the
    same area), a button whose label is its only text, a label on its own, two
    overlapping siblings, a menu item with a box around its label, and an element with no
    extents."""
    return Node("frame", "Main", (0, 0, 400, 300), children=[
        Node("page tab list", "", (0, 0, 200, 150), children=[
            Node("page tab", "First", (0, 0, 60, 20), children=[
                Node("label", "First", (5, 2, 50, 16)),
                Node("panel", "", (0, 20, 200, 130), children=[
                    Node("text", "notes", (10, 30, 180, 100), editable=True)])]),
            Node("page tab", "Second", (60, 0, 60, 20), children=[
                Node("panel", "", (0, 20, 200, 130), shown=False, children=[
                    Node("push button", "Hidden", (10, 30, 180, 100), shown=False)])]),
        ]),
        Node("push button", "Save", (220, 10, 80, 30), children=[
            Node("label", "Save", (230, 15, 60, 20))]),
        Node("label", "Status", (220, 50, 80, 20)),
        Node("panel", "", (200, 100, 200, 100), children=[
            Node("check box", "Under", (210, 110, 100, 40)),
            Node("check box", "Over", (210, 110, 100, 40)),
            Node("scroll bar", "", (300, 100, 10, 100)),
        ]),
        Node("menu item", "Open", (0, 200, 100, 20), children=[
            Node("panel", "", (0, 200, 100, 20), children=[Node("label", "Open", (10, 202, 40, 16))])]),
        Node("push button", "Nowhere", None),
        Node("push button", "Flat", (0, 250, 100, 0)),
    ])


def find(root, name, role=None):
    return next(n for n in root.walk() if n.name == name and (role is None or n.role == role))


class ExpectedElement(unittest.TestCase):
    def test_the_choice_at_points(self):
        root = window()
        cases = [
            ((30, 10), ("page tab", "First")),      # the tab's label gives the tab
            ((50, 60), ("text", "notes")),          # current page, outside its tab's rectangle
            ((90, 10), ("page tab", "Second")),     # a non-current tab, never its hidden page
            ((240, 20), ("push button", "Save")),   # the label inside the button
            ((225, 12), ("push button", "Save")),   # the button beside its label
            ((250, 55), ("label", "Status")),       # a label on its own stays a label
            ((250, 130), ("check box", "Over")),    # equal siblings: the last painted
            ((305, 130), ("scroll bar", "")),       # the smaller of two holding the point
            ((20, 210), ("menu item", "Open")),     # a label two levels inside the item
            ((350, 180), ("panel", "")),            # only a container holds the point
            ((50, 260), ("frame", "Main")),         # nothing without extents or area counts
        ]
        for point, (role, name) in cases:
            with self.subTest(point=point):
                got = expected_at(root, *point)
                self.assertEqual((got.role, got.name), (role, name))

    def test_a_container_clips_what_reaches_out_of_it(self):
        # LibreOffice: a sidebar button's place reaches over the document's scroll bar.
        root = Node("frame", "", (0, 0, 600, 400), children=[
            Node("scroll pane", "", (0, 0, 500, 400), children=[
                Node("scroll bar", "Vertical", (486, 0, 14, 400))]),
            Node("split pane", "", (500, 0, 100, 400), children=[
                Node("panel", "Properties", (509, 0, 48, 400), children=[
                    Node("panel", "", (485, 190, 24, 24), children=[
                        Node("push button", "Hide", (485, 190, 24, 24))])])]),
            Node("menu", "File", (0, 0, 40, 20), children=[   # a menu's items lie below it
                Node("menu item", "Open", (0, 20, 120, 20))]),
        ])
        self.assertEqual(expected_at(root, 495, 200).name, "Vertical")
        self.assertEqual(expected_at(root, 505, 200).name, "")      # the split pane itself
        self.assertEqual(expected_at(root, 30, 30).name, "Open")
        self.assertEqual(expected_at(window(), 50, 60).name, "notes")  # a page under its tab

    def test_a_viewport_clips_what_scrolls_inside_it(self):
        # Swing: a list's last row reaches below the visible part of its scroll pane; a
        # combo box's list filed inside the viewport shows below it all the same.
        root = Node("panel", "", (40, 61, 480, 399), children=[
            Node("scroll pane", "", (48, 329, 228, 57), children=[
                Node("viewport", "", (49, 330, 210, 54), children=[
                    Node("list", "", (49, 330, 210, 68), children=[
                        Node("label", "Blue", (49, 364, 210, 17)),
                        Node("label", "Cyan", (49, 381, 210, 17))]),
                    Node("combo box", "Size", (49, 340, 100, 20), children=[
                        Node("menu", "", (49, 360, 100, 60), children=[
                            Node("menu item", "Large", (49, 400, 100, 20))])])])]),
        ])
        cases = [((154, 382), ("label", "Cyan")), ((154, 389), ("panel", "")), ((60, 410), ("menu item", "Large"))]
        for point, (role, name) in cases:
            with self.subTest(point=point):
                got = expected_at(root, *point)
                self.assertEqual((got.role, got.name), (role, name))

    def test_an_overlays_later_child_shows_over_the_earlier(self):
        # GTK 4's video: its controls over the lower half of its play icon.
        video = Node("filler", "GtkOverlay", (0, 0, 300, 64), children=[
            Node("image", "GtkPicture", (0, 0, 300, 64)),
            Node("image", "GtkImage", (118, 0, 64, 64)),
            Node("panel", "", (0, 30, 300, 34), children=[Node("panel", "", (40, 30, 205, 34)),
                                                          Node("slider", "", (60, 42, 150, 10))])])
        root = Node("frame", "", (0, 0, 400, 100), children=[video])
        self.assertEqual(expected_at(root, 150, 20).name, "GtkImage")  # above the controls
        got = expected_at(root, 150, 35)
        self.assertEqual((got.role, got.rect), ("panel", (40, 30, 205, 34)))
        self.assertEqual(expected_at(root, 150, 45).role, "slider")
        # Elsewhere the smaller still wins over the later.
        plain = Node("frame", "", (0, 0, 400, 100), children=[
            Node("filler", "", (0, 0, 300, 64), children=[
                Node("image", "Icon", (118, 0, 64, 64)), Node("panel", "", (0, 30, 300, 34))])])
        self.assertEqual(expected_at(plain, 150, 35).name, "Icon")

    def test_nothing_outside_the_root(self):
        self.assertIsNone(expected_at(window(), 450, 20))

    def test_edges_belong_to_the_left_and_top(self):
        root = Node("frame", "", (0, 0, 100, 100), children=[
            Node("push button", "A", (0, 0, 50, 50)), Node("push button", "B", (50, 0, 50, 50))])
        self.assertEqual(expected_at(root, 50, 10).name, "B")
        self.assertEqual(expected_at(root, 49, 49).name, "A")
        self.assertEqual(expected_at(root, 10, 50).name, "")  # the frame itself

    def test_nothing_shows_inside_an_element_of_no_area(self):
        # A menu bar of no height whose menus still say they show, over the real one.
        root = Node("frame", "", (0, 0, 300, 200), children=[
            Node("menu bar", "", (0, 0, 300, 25), children=[Node("menu item", "File", (0, 0, 40, 25))]),
            Node("menu bar", "", (0, 0, 300, 0), children=[Node("menu item", "File", (0, 0, 35, 19))]),
        ])
        self.assertEqual(expected_at(root, 10, 10).rect, (0, 0, 40, 25))
        self.assertEqual([n.rect for n in probe_targets(root, (300, 200))], [(0, 0, 40, 25)])

    def test_a_child_a_pixel_off_in_size_moves_only_from_outside_its_parent(self):
        # Calc's tab bar (23 px high) draws its navigation buttons; their panel (24 px)
        # says it lies 25 px lower, over the status bar's label.
        def bar(panel_y):
            return settle_embedded(Node("frame", "", (57, 50, 1165, 924), children=[
                Node("panel", "tab bar", (57, 929, 138, 23), children=[
                    Node("panel", "buttons", (57, panel_y, 138, 24), children=[
                        Node("push button", "Move To Home", (63, panel_y, 24, 24))])]),
                Node("status bar", "", (57, 952, 1165, 22), children=[
                    Node("label", "Sheet 1 of 1", (63, 954, 158, 19))]),
            ]))
        root = bar(954)
        self.assertEqual(expected_at(root, 75, 941).name, "Move To Home")
        self.assertEqual(expected_at(root, 75, 966).name, "Sheet 1 of 1")
        # Overlapping its parent, it is laid out there: untouched.
        root = bar(940)
        self.assertEqual([n.rect for n in root.walk() if n.name == "Move To Home"], [(63, 940, 24, 24)])

    def test_a_popover_moves_onto_its_own_window(self):
        cases = [
            # (what, popup windows, where the item ends)
            ("its window, no shadow", [(11, 24, 277, 232)], (53, 64, 193, 32)),
            ("a window with a 10 px shadow around it", [(1, 14, 297, 252)], (53, 64, 193, 32)),
            ("no window of its size: stays", [(11, 24, 100, 50)], (152, 51, 193, 32)),
            ("no popup window", [], (152, 51, 193, 32)),
        ]
        for what, popups, item in cases:
            with self.subTest(what):
                root = settle_popups(Node("frame", "Calculator", (5, 5, 355, 486), children=[
                    Node("push button", "GtkMenuButton", (110, 11, 78, 34), children=[
                        Node("menu", "GtkPopoverMenu", (110, 11, 277, 232), children=[
                            # Of the popover's size too: not moved a second time.
                            Node("menu", "inner", (110, 11, 277, 232), children=[
                                Node("radio menu item", "Basic", (152, 51, 193, 32))])])]),
                    Node("menu", "closed", (110, 11, 277, 232), shown=False)]), popups)
                got = {n.name: n.rect for n in root.walk()}
                self.assertEqual(got["Basic"], item)
                self.assertEqual(got["GtkMenuButton"], (110, 11, 78, 34))
                self.assertEqual(got["closed"], (110, 11, 277, 232))

    def test_an_embedded_tree_moves_to_its_host(self):
        root = settle_embedded(Node("frame", "", (50, 50, 300, 200), children=[
            Node("panel", "", (50, 75, 300, 175), children=[
                Node("root pane", "", (50, 50, 300, 175), children=[
                    Node("tool bar", "", (50, 50, 300, 30), children=[
                        Node("push button", "New", (54, 52, 30, 26), children=[
                            Node("label", "New label", (56, 54, 10, 10))])])])]),
            # Same size as its parent and in place, or of another size: untouched.
            Node("panel", "", (50, 50, 300, 200)),
            # Off on both axes: where it says (a combo box's GTK part in a box 9 px off).
            Node("panel", "box", (13, 125, 162, 34), children=[
                Node("panel", "combo", (4, 124, 162, 34))]),
            Node("push button", "Close", (10, 10, 20, 20)),
        ]))
        got = {n.name or n.role: n.rect for n in root.walk()}
        self.assertEqual(got["root pane"], (50, 75, 300, 175))
        self.assertEqual(got["tool bar"], (50, 75, 300, 30))
        self.assertEqual(got["New"], (54, 77, 30, 26))
        self.assertEqual(got["panel"], (50, 50, 300, 200))
        self.assertEqual(got["Close"], (10, 10, 20, 20))
        self.assertEqual(got["combo"], (4, 124, 162, 34))
        self.assertEqual(expected_at(root, 60, 90).name, "New")

    def test_probe_targets(self):
        root = window()
        names = [(n.role, n.name) for n in probe_targets(root, (400, 300))]
        self.assertIn(("page tab", "First"), names)
        self.assertIn(("text", "notes"), names)
        for hidden in ("Hidden", "Nowhere", "Flat"):
            self.assertNotIn(hidden, [name for _, name in names])
        self.assertNotIn(("panel", ""), names)
        # Centres off the screen are not pointed at.
        self.assertNotIn(("check box", "Over"), [(n.role, n.name) for n in probe_targets(root, (200, 300))])


class PopupElement(unittest.TestCase):
    def test_the_element_that_a_popup_window_draws(self):
        # A browser: a closed menu's rectangle kept, a list filed under a combo box of no
        # place, the application menu drawn as a panel; a menu with its own shadow.
        root = Node("frame", "Main", (0, 0, 1200, 1000), children=[
            Node("menu", "", (700, 950, 188, 213), shown=False),
            Node("combo box", "", None, children=[
                Node("menu", "Medium", (77, 466, 83, 81), children=[
                    Node("menu item", "Small", (82, 471, 73, 24))])]),
            Node("panel", "", (890, 80, 302, 688), children=[
                Node("panel", "", (890, 80, 302, 688)),
                Node("push button", "New Tab", (899, 129, 284, 33))]),
            Node("menu", "Shadowed", (310, 310, 80, 60)),
        ])
        cases = [
            ((77, 466, 83, 81), "Medium"),           # exactly the window
            ((890, 80, 302, 688), "panel"),          # the outer of two equal ones
            ((300, 300, 100, 80), "Shadowed"),       # inside the shadow margin
            ((700, 950, 188, 213), None),            # the closed menu does not show
            ((0, 0, 20, 20), None),                  # nothing fills a small window there
            ((0, 0, 1200, 1000), None),              # the root itself never counts
        ]
        for window_rect, expected in cases:
            with self.subTest(window=window_rect):
                got = popup_node(root, window_rect)
                if expected is None:
                    self.assertIsNone(got)
                elif expected == "panel":
                    self.assertIs(got, root.children[2])
                else:
                    self.assertEqual(got.name, expected)


class DrawnPlaces(unittest.TestCase):
    def test_the_box_of_changed_pixels(self):
        # A region of 6 x 4 at (100, 50): a highlighted item drawn over two rows, a
        # change in the alpha byte alone (no colour) does not count.
        def picture(changed=(), alpha=()):
            data = bytearray(b"\x10\x20\x30\x00" * 24)
            for x, y in changed:
                data[4 * (y * 6 + x)] = 0xff
            for x, y in alpha:
                data[4 * (y * 6 + x) + 3] = 0xff
            return bytes(data)
        region = (100, 50, 6, 4)
        cases = [
            ((), (), None),
            (((1, 1), (4, 2)), (), (101, 51, 4, 2)),
            (((5, 3),), (), (105, 53, 1, 1)),
            ((), ((2, 2),), None),
        ]
        for changed, alpha, expected in cases:
            with self.subTest(changed=changed):
                self.assertEqual(changed_box(picture(), picture(changed, alpha), region), expected)

    def test_a_menus_items_move_to_where_they_are_drawn(self):
        menu = Node("menu", "File", (40, 40, 37, 19), children=[
            Node("menu item", "File New", (41, 43, 89, 19)), Node("menu item", "File Open", (41, 62, 89, 19))])
        move_subtree(menu, 0, 19)
        self.assertEqual([n.rect for n in menu.walk()], [(40, 40, 37, 19), (41, 62, 89, 19), (41, 81, 89, 19)])
        self.assertEqual(menu.children[0].moved, (0, 19))
        self.assertEqual(expected_at(menu, 85, 70).name, "File New")


class WindowCoordinates(unittest.TestCase):
    def test_origin(self):
        cases = [
            ((0, 0, 1342, 832), (1332, 822), (5, 5)),     # a border of 5 on every side
            ((60, 40, 1342, 832), (1332, 822), (65, 45)),  # moved by a window manager
            ((60, 40, 700, 500), (700, 500), (60, 40)),    # no border
            ((60, 40, 700, 500), (800, 600), (60, 40)),    # a frame larger than its window
        ]
        for window, frame, origin in cases:
            with self.subTest(window=window, frame=frame):
                self.assertEqual(window_origin(window, frame), origin)


class Judgement(unittest.TestCase):
    def test_kinds(self):
        root = window()
        expected = find(root, "notes")
        page = expected.parent
        cases = [
            ({"name": "notes", "rec": rect_text(expected.rect)}, "right"),
            ({"name": "", "rec": rect_text(page.rect)}, "container"),
            ({"name": "Main", "rec": "(0, 0, 400, 300)"}, "container"),
            ({"name": "notes", "rec": "(10, 30, 190, 131)"}, "other"),      # a rectangle off by one
            ({"name": "Save", "rec": rect_text(find(root, "Save", "push button").rect)}, "other"),
            ({"name": "First", "rec": rect_text(find(root, "First", "page tab").rect)}, "container"),
            ({"name": "notes", "rec": ""}, "none"),
            ({}, "none"),
        ]
        for control, kind in cases:
            with self.subTest(control=control):
                self.assertEqual(judge(expected, control), kind)

    def test_an_element_that_grows_under_the_pointer(self):
        # GTK's overlay scroll bar: 6 px wide before the reply was asked for, 15 after.
        expected = Node("scroll bar", "", (1335, 329, 15, 233))
        before = (1344, 329, 6, 233)
        cases = [
            ("(1339, 329, 1350, 562)", before, "right"),     # 11 px: read while it grew
            ("(1344, 329, 1350, 562)", before, "right"),     # as it was
            ("(1339, 329, 1350, 562)", None, "other"),       # no earlier read: exact only
            ("(1339, 329, 1350, 562)", expected.rect, "other"),  # it did not change
            ("(1330, 329, 1350, 562)", before, "other"),     # wider than it ever was
            ("(1346, 329, 1350, 562)", before, "other"),     # narrower than before
        ]
        for rec, first, kind in cases:
            with self.subTest(rec=rec, before=first):
                self.assertEqual(judge(expected, {"name": "", "rec": rec}, first), kind)


if __name__ == "__main__":
    unittest.main()
