"""The ground truth's choice of the expected element and its judgement of a reply, over
scripted trees."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from truth import Node, expected_at, judge, probe_targets, rect_text  # noqa: E402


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

    def test_nothing_outside_the_root(self):
        self.assertIsNone(expected_at(window(), 450, 20))

    def test_edges_belong_to_the_left_and_top(self):
        root = Node("frame", "", (0, 0, 100, 100), children=[
            Node("push button", "A", (0, 0, 50, 50)), Node("push button", "B", (50, 0, 50, 50))])
        self.assertEqual(expected_at(root, 50, 10).name, "B")
        self.assertEqual(expected_at(root, 49, 49).name, "A")
        self.assertEqual(expected_at(root, 10, 50).name, "")  # the frame itself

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


if __name__ == "__main__":
    unittest.main()
