"""recorder.exe under Wine replays a task recorded by real input in the Win32 test
application after the application restarted: each step finds its element again through
the stand-in and does what was recorded (a text read, a text set through the Value
pattern, a button pressed by a click of SendInput, an item chosen in the combo box, a
document's text read through the Text pattern, a list box's item chosen through its
SelectionItem pattern); the application says the end state, and no entry is recorded by
the replay with every mode armed. Usage: replay_test.py RECORDER_EXE TEST_APP_EXE"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import TYPED, Process, Scenario, xdotool, xdotool_search, centre  # noqa: E402
from recorder_run import check, poll, run_steps  # noqa: E402

MODES = ("/setRecord", "/setClick", "/setText", "/getText", "/selectItem")
NOTES = "Line one\r\nLine two"  # the test application's read-only document
STEPS = ["GetValue", "SetValue", "Click", "SelectItem", "GetValue", "SelectItem"]


class Replay(Scenario):
    def record_task(self):
        self.hover("edit", "Edit")
        self.ok("/getText")
        xdotool("click", 1)
        self.entries(1)
        self.hover("edit", "Edit")
        self.ok("/setText")
        xdotool("click", 1)
        prompt = poll(lambda: xdotool_search("^SetValue$"), "the text prompt")
        xdotool("windowfocus", "--sync", prompt[0])
        xdotool("type", "--delay", "30", TYPED)
        xdotool("key", "Return")
        poll(lambda: (lambda e: len(e) == 2 and e[1]["text"] == TYPED)(self.json("/getClicks")),
             "the prompt's answer in the entry")
        self.hover("button", "Press me")
        self.ok("/setClick")
        xdotool("click", 1)
        self.entries(3)
        self.hover("combo", "ComboBox")
        self.ok("/selectItem")
        xdotool("click", 1)  # the list opens
        self.entries(4)
        xdotool("key", "Escape")
        self.ok("/itemName", {"position": "-1", "name": "Third"})
        self.hover("notes", "Edit")
        self.ok("/getText")
        xdotool("click", 1)
        self.entries(5)
        # The list's middle is on its third item, which has no window of its own.
        self.hover("list", "Third")
        self.ok("/selectItem")
        xdotool("click", 1)
        self.entries(6)
        self.ok("/itemName", {"position": "-1", "name": "Third"})
        modules = [e["module"]["module"] for e in self.json("/getClicks")]
        check(modules == STEPS, f"recorded {modules}")

    def restart(self):
        self.app.stop()
        xdotool("mousemove", 1000, 900)
        self.app = Process(self.app_program, self.root, self.env, "app")
        poll(lambda: "mapped" in self.app.lines(), "the new application's window", timeout=30)
        for mode in MODES:
            self.ok(mode)

    def play(self):
        timings = []
        replies = []
        for position in range(len(STEPS)):
            started = time.monotonic()
            reply = self.json("/playEntry", {"position": str(position), "act": "1"})
            timings.append(time.monotonic() - started)
            replies.append(reply)
            check(reply["matches"] == 1 and reply["complete"] and reply["done"] and reply["error"] == "",
                  f"step {position}: {reply}")
        check(replies[0]["text"] == "", f"the text read before it was set: {replies[0]['text']!r}")
        poll(lambda: f"text {TYPED}" in self.app.lines(), "the application to take the text")
        poll(lambda: self.app_said("clicked") == 1, "the replayed click in the application")
        poll(lambda: "chose Third" in self.app.lines(), "the application to say the item was chosen")
        check(replies[4]["text"] == NOTES, f"the document read as {replies[4]['text']!r}")
        poll(lambda: "selected 2" in self.app.lines(), "the application to say the list's item was chosen")
        self.figures["time per step"] = f"{1000 * sum(timings) / len(timings):.0f} ms (mean of {len(timings)})"

    def nothing_recorded(self):
        time.sleep(0.5)
        entries = self.json("/getClicks")
        check(len(entries) == len(STEPS), f"{len(entries)} entries after the replay: its own input was recorded")
        # xdotool's input is the user's, as it always was.
        xdotool("mousemove", *centre(self.places["button"]))
        xdotool("click", 1)
        self.entries(len(STEPS) + 1)
        check(self.recorder.alive(), "the recorder ended")
        output = "\n".join(self.recorder.lines()) + self.recorder.errors()
        check(TYPED not in output, "the typed text reached the console")

    def run(self):
        steps = [
            ("start-up", self.start),
            ("a task recorded by real input", self.record_task),
            ("the application restarted, every mode armed", self.restart),
            ("the task replayed step by step", self.play),
            ("the replay recorded nothing, xdotool still is", self.nothing_recorded),
        ]
        return run_steps(steps, self.figures, self.tell_failure, self.clean_up)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(Replay(sys.argv[1], sys.argv[2]).run())
