"""RECORDER_TRACE=walk: one capture of the test application's button traced on standard
error, its lines naming the window under the pointer and the element the walk chose.
Usage (on the desktop of desktop_env.sh): walk_trace_test.py RECORDER GTK_TEST_APP"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import BUTTON, Scenario  # noqa: E402
from recorder_run import check, poll, run_steps  # noqa: E402


class WalkTrace(Scenario):
    def start(self):
        self.env["RECORDER_TRACE"] = "walk"
        super().start()

    def capture_traced(self):
        self.hover(BUTTON, "Press me")

        def traced():
            lines = [line for line in self.recorder.errors().splitlines() if line.startswith("walk: ")]
            return lines if any("the element:" in line and '"Press me"' in line for line in lines) else None

        lines = poll(traced, "a traced capture of the button")
        print("\n".join(lines[-16:]))  # what a user's report would show
        window = [line for line in lines if line.startswith("walk: capture at (") and '"Recorder test app"' in line]
        check(window and re.search(r"window 0x[0-9a-f]+ ", window[-1]), f"no line names the window: {lines[-12:]}")
        element = [line for line in lines if "the element:" in line and '"Press me"' in line][-1]
        # libatspi 2.46 names the role "push button", later ones "button".
        check(re.search(r" role (push )?button ", element) and " at (" in element, f"the element's line: {element!r}")
        check(any("frame(s) of the window's process hold the point" in line for line in lines),
              f"no line of the frame's choice: {lines[-12:]}")

    def run(self):
        steps = [("start-up", self.start), ("one capture traced", self.capture_traced)]
        return run_steps(steps, self.figures, self.tell_failure, self.clean_up)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(WalkTrace(sys.argv[1], sys.argv[2]).run())
