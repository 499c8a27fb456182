"""What changes under a still pointer shows in the first poll after it: the window moved,
a popup opened, the page scrolled, a button put on the bare pane (which only the
application's accessibility events tell), the application closed; and a pane renamed
between two captures shows in the second. The recorder keeps the element
under an unchanged pointer for up to a second, so each change is polled for well within
that time: an answer kept past its change would show here. Usage (on the desktop of
desktop_env.sh): still_pointer_test.py RECORDER GTK_TEST_APP"""

import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import BAR, BUTTON, COMBO, LABEL_BUTTON, Scenario, xdotool, xdotool_output  # noqa: E402
from recorder_run import check, poll, run_steps  # noqa: E402

# Less than the kept answer's age bound, so that only invalidation can explain a change.
SETTLE = 0.3
ROWS_TAB = (211, BAR + 209)
ROW = (100, BAR + 255)
NEW_BUTTON = (290, BAR + 157)  # on the bare pane beside the combo, where SIGUSR1 puts a button  # near the first row's lower edge: a wheel step moves it away


def rect_of(record):
    return (record.get("control") or {}).get("rec")


class StillPointer(Scenario):
    def window(self):
        return xdotool_output("search", "--onlyvisible", "--name", "^Recorder test app$")[0]

    def settled_record(self, where, name):
        record, _ = self.hover(where, name)
        # A few polls that keep the answer, as the page makes them.
        for _ in range(3):
            again = self.recorder.json("/getAppByMouse")
            check(again["id"] == record["id"], "an unchanged element got a new record")
        return record

    def window_moved(self):
        # The same element under the pointer keeps its record; the window moves far enough
        # for the pointer to leave the button for the pane beside it.
        before = self.settled_record(BUTTON, "Press me")
        xdotool("windowmove", "--sync", self.window(), self.origin[0] + 90, self.origin[1])
        time.sleep(SETTLE)
        record = self.recorder.json("/getAppByMouse")
        name = (record.get("control") or {}).get("name")
        check(record["id"] != before["id"] and name != "Press me",
              f"after the move the first poll answered {name!r} at {rect_of(record)}")
        self.find_origin()

    def popup_opened(self):
        before = self.settled_record(COMBO, "choice_combo")
        window = self.window()
        xdotool("click", 1)  # opens the list over the combo; the pointer stays
        poll(lambda: subprocess.run(["xdotool", "getmouselocation", "--shell"], stdout=subprocess.PIPE,
                                    text=True, timeout=10).stdout.count(f"WINDOW={window}\n") == 0,
             "the open list under the pointer")
        time.sleep(SETTLE)
        record = self.recorder.json("/getAppByMouse")
        name = (record.get("control") or {}).get("name")
        check(record["id"] != before["id"] and name in ("First", "Second", "Third"),
              f"with the list open the first poll answered {name!r}")
        xdotool("key", "Escape")
        time.sleep(SETTLE)

    def page_scrolled(self):
        xdotool("mousemove", *self.at(ROWS_TAB))
        xdotool("click", 1)
        record = self.hover_row()
        for _ in range(3):
            check(self.recorder.json("/getAppByMouse")["id"] == record["id"], "an unchanged row got a new record")
        xdotool("click", 5)  # the wheel: the rows move, the pointer stays
        time.sleep(SETTLE)
        after = self.recorder.json("/getAppByMouse")
        check(after["id"] != record["id"] and rect_of(after) != rect_of(record),
              f"after the scroll the first poll answered {rect_of(after)} (before: {rect_of(record)})")

    def hover_row(self):
        xdotool("mousemove", *self.at(ROW))

        def captured():
            record = self.recorder.json("/getAppByMouse")
            name = (record.get("control") or {}).get("name") or ""
            return record if name.startswith("Row ") else None

        return poll(captured, "a record of a row")

    def button_placed(self):
        # Neither a window nor the pane's extents change: only the application's event
        # tells that a button now lies under the pointer.
        xdotool("mousemove", *self.at(NEW_BUTTON))

        def pane():
            record = self.recorder.json("/getAppByMouse")
            control = record.get("control") or {}
            return record if control.get("name") == "" and control.get("ctrlid") == "" else None

        before = poll(pane, "a record of the bare pane")
        for _ in range(3):
            check(self.recorder.json("/getAppByMouse")["id"] == before["id"], "the unchanged pane got a new record")
        self.app.process.send_signal(signal.SIGUSR1)
        poll(lambda: self.app.said("placed"), "the new button")
        time.sleep(SETTLE)
        record = self.recorder.json("/getAppByMouse")
        name = (record.get("control") or {}).get("name")
        check(record["id"] != before["id"] and name == "In its place",
              f"with a new button under the pointer the first poll answered {name!r}")

    def pane_renamed(self):
        # GTK 3 sends no event for this rename, so what a capture keeps of the elements above
        # the pointer's (roles, states) must not hold their names: the next capture names
        # the pane anew. Quick, well inside the second that kept reads may live.
        first = self.settled_record(BUTTON, "Press me")
        self.hover(LABEL_BUTTON, "label_button")
        self.app.process.send_signal(signal.SIGUSR2)
        poll(lambda: self.app.said("renamed"), "the pane renamed", interval=0.005)
        record, _ = self.hover(BUTTON, "Press me")
        titles = [entry.get("title") for entry in record.get("parent") or []]
        check(record["id"] != first["id"] and "Renamed pane" in titles,
              f"after the pane was renamed the next capture's parents were {titles}")

    def application_closed(self):
        self.settled_record(BUTTON, "Press me")
        failures = sum(line.startswith("eeror ") for line in self.recorder.lines())
        self.app.close()
        poll(lambda: not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Recorder test app$"],
                                        stdout=subprocess.PIPE, timeout=10).stdout, "the window to go")
        time.sleep(SETTLE)
        self.recorder.json("/getAppByMouse")
        # Over the bare desktop a capture fails: the first poll tried one.
        check(sum(line.startswith("eeror ") for line in self.recorder.lines()) == failures + 1,
              "the first poll after the application closed kept the old element")

    def run(self):
        steps = [
            ("start-up", self.start),
            ("the window moved under a still pointer", self.window_moved),
            ("a popup opened under a still pointer", self.popup_opened),
            ("a button put under a still pointer", self.button_placed),
            ("the page scrolled under a still pointer", self.page_scrolled),
            ("a pane renamed between two captures", self.pane_renamed),
            ("the application closed under a still pointer", self.application_closed),
        ]
        return run_steps(steps, self.figures, self.tell_failure, self.clean_up)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(StillPointer(sys.argv[1], sys.argv[2]).run())
