"""A task recorded by real input in the GTK test application, replayed after the
application restarted elsewhere on the screen: each step finds its element again and does
what was recorded (a text set, an item chosen, a button pressed, a text read), and the
application's end state is what the recording says. The replay's own clicks are never
recorded, with every mode armed, while a click by xdotool (XTest too) still is.
Usage (on the desktop of desktop_env.sh): replay_test.py RECORDER GTK_TEST_APP"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import BAR, BUTTON, COMBO, ENTRY, TYPED, App, Scenario, xdotool, xdotool_output  # noqa: E402
from recorder_run import check, poll, run_steps  # noqa: E402

AMOUNT = (100, BAR + 317)  # the named entry
MODES = ("/setRecord", "/setClick", "/setText", "/getText", "/selectItem")


class Replay(Scenario):
    def record_task(self):
        # A text for the entry, typed into the prompt.
        self.hover(AMOUNT, "amount_entry")
        self.recorder.ok("/setText")
        xdotool("click", 1)
        prompt = poll(lambda: xdotool_output("search", "--onlyvisible", "--name", "^SetValue$"), "the text prompt")
        xdotool("windowfocus", "--sync", prompt[0])
        xdotool("type", "--delay", "20", TYPED)
        xdotool("key", "Return")
        poll(lambda: (lambda e: len(e) == 1 and e[0]["text"] == TYPED)(self.recorder.json("/getClicks")),
             "the prompt's answer in the entry")
        # An item of the combo box: the press opens its list, which Escape closes.
        self.hover(COMBO, "choice_combo")
        self.recorder.ok("/selectItem")
        xdotool("click", 1)
        poll(lambda: len(self.recorder.json("/getClicks")) == 2, "the recorded item selection")
        time.sleep(0.3)
        xdotool("key", "Escape")
        self.recorder.ok("/itemName", {"position": "-1", "name": "Third"})
        # The button, then the entry's text read.
        self.hover(BUTTON, "Press me")
        self.recorder.ok("/setClick")
        xdotool("click", 1)
        poll(lambda: len(self.recorder.json("/getClicks")) == 3, "the recorded click")
        self.hover(AMOUNT, "amount_entry")
        self.recorder.ok("/getText")
        xdotool("click", 1)
        # And a click on one of two entries that nothing tells apart.
        self.hover(ENTRY, "name_entry")
        self.recorder.ok("/setClick")
        xdotool("click", 1)
        entries = poll(lambda: (lambda e: e if len(e) == 5 else None)(self.recorder.json("/getClicks")),
                       "the recorded text read and click")
        check([e["module"]["module"] for e in entries] == ["SetValue", "SelectItem", "Click", "GetValue", "Click"],
              f"recorded {[e['module']['module'] for e in entries]}")

    def restart_elsewhere(self):
        self.app.close()
        self.app = App(self.app_program, self.root, self.env)
        poll(lambda: self.app.said("mapped"), "the new application's window")
        window = poll(lambda: xdotool_output("search", "--onlyvisible", "--name", "^Recorder test app$"),
                      "the new window")[0]
        before = self.origin
        xdotool("windowmove", "--sync", window, 420, 260)
        self.find_origin()
        check(self.origin != before, "the window did not move")
        self.hover(BUTTON, "Press me")  # the new application is on the bus

    def every_mode_armed(self):
        for mode in MODES:
            self.recorder.ok(mode)

    def play(self):
        clicks_before = self.app.said("clicked")
        timings = []
        # The text set is read back by the route itself, and by the text read.
        for position, check_reply in ((0, None), (1, self.item_chosen), (2, None), (3, self.text_read)):
            started = time.monotonic()
            reply = self.recorder.json("/playEntry", {"position": str(position), "act": "1"})
            timings.append(time.monotonic() - started)
            check(list(reply) == ["matches", "complete", "level", "done", "text", "error"], f"keys {list(reply)}")
            check(reply["matches"] == 1 and reply["complete"] and reply["done"] and reply["error"] == "",
                  f"step {position}: {reply}")
            if check_reply:
                check_reply(reply)
        # The entry like its neighbour: ambiguous at its level, and nothing is clicked.
        reply = self.recorder.json("/playEntry", {"position": "4", "act": "1"})
        check(reply["matches"] == 2 and reply["level"]["matches"] == 2 and not reply["done"]
              and reply["error"] == "the selector finds 2 elements: nothing was done", f"the alike entry: {reply}")
        poll(lambda: self.app.said("clicked") == clicks_before + 1, "the replayed click in the application")
        self.figures["time per step"] = f"{1000 * sum(timings) / len(timings):.0f} ms (mean of {len(timings)})"

    def item_chosen(self, reply):
        poll(lambda: self.app.said("Third"), "the application to say the item was chosen")

    def text_read(self, reply):
        check(reply["text"] == TYPED, "the entry's text read back is not the one recorded")

    def nothing_recorded(self):
        time.sleep(0.5)
        entries = self.recorder.json("/getClicks")
        check(len(entries) == 5, f"{len(entries)} entries after the replay: its own input was recorded")
        check(self.recorder.alive(), "the recorder ended")
        # Input of a tool that is XTest too is still the user's.
        self.hover(BUTTON, "Press me")
        xdotool("click", 1)
        poll(lambda: len(self.recorder.json("/getClicks")) == 6, "xdotool's click to be recorded")

    def find_only(self):
        # The application gone: every step is missing, and nothing is done.
        self.app.close()
        reply = self.recorder.json("/playEntry", {"position": "2", "act": "0"})
        check(reply["matches"] == 0 and not reply["done"] and reply["level"] is not None,
              f"a step of a closed application: {reply}")

    def run(self):
        steps = [
            ("start-up", self.start),
            ("a task recorded by real input", self.record_task),
            ("the application restarted and moved", self.restart_elsewhere),
            ("every mode armed", self.every_mode_armed),
            ("the task replayed step by step", self.play),
            ("the replay recorded nothing, xdotool still is", self.nothing_recorded),
            ("a step of a closed application is missing", self.find_only),
        ]
        return run_steps(steps, self.figures, self.tell_failure, self.clean_up)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(Replay(sys.argv[1], sys.argv[2]).run())
