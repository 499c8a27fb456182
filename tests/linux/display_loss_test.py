"""The X server ends under a running recorder that holds a recording: every route
answers (none waits for the desktop that is gone), the list and the bot are still
served whole, and SIGTERM ends the recorder in order with status 0. Usage (on the
desktop of desktop_env.sh, whose X server it kills): display_loss_test.py RECORDER GTK_TEST_APP"""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import BUTTON, Scenario, xdotool  # noqa: E402
from recorder_run import check, poll, run_steps  # noqa: E402

# Each route, with fields that reach its desktop calls (position 0: the recorded entry).
ROUTES = [
    ("/getAppByMouse", {}), ("/checkSelector", {"position": "0"}), ("/checkSelector", {}),
    ("/checkObject", {"position": "0"}), ("/markObject", {"position": "0"}),
    ("/playEntry", {"position": "0"}), ("/playEntry", {"position": "0", "act": "1"}),
    ("/getMouse", {}), ("/getState", {}), ("/setAvailable", {"id": "x", "status": "true"}),
    ("/setClick", {}), ("/setText", {}), ("/getText", {}), ("/selectItem", {}), ("/setRecord", {}),
    ("/itemName", {"position": "0", "name": "item"}), ("/changeText", {"position": "0", "text": "item", "newText": ""}),
    ("/getClicksPage", {}), ("/", None), ("/main.html", None), ("/getBot", {}), ("/getClicks", {}),
]


class DisplayLoss(Scenario):
    def record_an_entry(self):
        self.hover(BUTTON, "Press me")
        self.recorder.ok("/setClick")
        xdotool("click", 1)
        poll(lambda: len(self.recorder.json("/getClicks")) == 1, "the recorded click")
        self.bot = self.recorder.ok("/getBot")

    def display_ends(self):
        os.kill(int(os.environ["DESKTOP_ENV_XVFB_PID"]), signal.SIGKILL)
        self.app.process.wait(timeout=10)  # GTK ends with its display

    def every_route_answers(self):
        # The client waits 10 s: a route that blocks on the lost desktop fails the step.
        answers = []
        for route, fields in ROUTES:
            try:
                status, body = self.recorder.request(route, fields, timeout=10)
            except OSError as error:
                raise AssertionError(f"{route} {fields}: {error} (answered before: {answers})") from None
            answers.append((route, status))
            check(status in (200, 403, 404, 500), f"{route} answered {status}: {body[:200]!r}")
        check(self.recorder.alive(), f"the recorder ended: {answers}")
        entries = self.recorder.json("/getClicks")
        check(len(entries) == 1 and entries[0]["control"]["ctrlid"] == "press_button", f"the list: {entries}")
        bot = self.recorder.ok("/getBot")
        check(bot.count(b"WindowScope") == self.bot.count(b"WindowScope") and bot.count(b"Click") == self.bot.count(b"Click"),
              "the bot changed")
        self.figures["routes after the display ended"] = answers

    def sigterm_ends_it(self):
        self.recorder.process.send_signal(signal.SIGTERM)
        status = self.recorder.process.wait(timeout=10)
        check(status == 0, f"the recorder ended with {status} on SIGTERM")

    def run(self):
        steps = [
            ("start-up", self.start),
            ("an entry recorded", self.record_an_entry),
            ("the X server ends", self.display_ends),
            ("every route answers, the list and the bot whole", self.every_route_answers),
            ("SIGTERM ends the recorder with 0", self.sigterm_ends_it),
        ]
        return run_steps(steps, self.figures, self.tell_failure, self.clean_up)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(DisplayLoss(sys.argv[1], sys.argv[2]).run())
