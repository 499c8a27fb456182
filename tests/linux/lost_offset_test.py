"""A click recorded on an element of a tree that its toolkit places from the wrong origin
(LibreOffice's widgets inside their GTK host say they lie a menu bar's height higher than
they are drawn) is replayed where the element is drawn, after the application restarted:
the capture under the pointer puts such a tree back on its host, and the selector's search
must too, or the replay clicks beside the element and finds something else there.
Usage (on the desktop of desktop_env.sh): lost_offset_test.py RECORDER LOST_OFFSET_APP"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import App, Scenario, xdotool  # noqa: E402
from recorder_run import check, poll, run_steps  # noqa: E402

# The hosted button as drawn in the window (lost_offset_app.c), and its centre.
DRAWN = (40, 110, 160, 40)
CENTRE = (DRAWN[0] + DRAWN[2] // 2, DRAWN[1] + DRAWN[3] // 2)


class LostOffset(Scenario):
    def record(self):
        record, _ = self.hover(CENTRE, "Embedded")
        left, top = self.at(DRAWN[:2])
        drawn = f"({left}, {top}, {left + DRAWN[2]}, {top + DRAWN[3]})"
        check(record["control"]["rec"] == drawn, f"captured at {record['control']['rec']}, drawn at {drawn}")
        self.recorder.ok("/setClick")
        xdotool("click", 1)
        poll(lambda: len(self.recorder.json("/getClicks")) == 1, "the recorded click")
        poll(lambda: self.app.said_line("embedded clicked") == 1, "the click in the application")

    def restart(self):
        self.app.close()
        self.app = App(self.app_program, self.root, self.env)
        poll(lambda: self.app.said("mapped"), "the new application's window")
        xdotool("mousemove", 5, 5)
        poll(lambda: self.recorder.json("/playEntry", {"position": "0", "act": "0"})["matches"] == 1,
             "the new application's button found by the selector")

    def replay(self):
        reply = self.recorder.json("/playEntry", {"position": "0", "act": "1"})
        check(reply["matches"] == 1 and reply["complete"] and reply["done"] and reply["error"] == "",
              f"the replayed click: {reply}")
        poll(lambda: self.app.said_line("embedded clicked") == 1, "the replayed click on the drawn button")
        check(self.app.said_line("area clicked") == 0, "the replay clicked beside the button")

    def run(self):
        steps = [
            ("start-up", self.start),
            ("a click recorded where the button is drawn", self.record),
            ("the application restarted", self.restart),
            ("the click replayed where the button is drawn", self.replay),
        ]
        return run_steps(steps, self.figures, self.tell_failure, self.clean_up)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(LostOffset(sys.argv[1], sys.argv[2]).run())
