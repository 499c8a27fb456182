"""recorder.exe under Wine with the UI Automation stand-in out of process: every call
crosses into the stand-in's own process through the proxies that widl made, and that
process is killed mid-session. The service goes on answering, says what failed, and
keeps the recording. Usage: remote_test.py RECORDER_EXE TEST_APP_EXE"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import Scenario, centre, xdotool  # noqa: E402
from recorder_run import check, poll, run_steps  # noqa: E402

SERVER = "uia_standin_server.exe"
GONE = "UI Automation is gone: capture waits for it to come back"
BACK = "UI Automation is back: capture goes on"


class Remote(Scenario):
    def recorded_across_processes(self):
        self.click_recorded()
        self.hover("item", "First")
        self.ok("/setClick")
        xdotool("click", 1)
        entries = self.entries(2)
        check(entries[1]["control"]["name"] == "First", f"the item's entry: {entries[1]['control']}")
        for position in ("0", "1"):
            check(self.ok("/checkObject", {"position": position}) == b"true", f"/checkObject {position}")
        health = self.json("/checkSelector", {"position": "0"})
        check(health["matches"] == 1 and health["recorded"] and health["complete"], f"/checkSelector 0: {health}")

    def timed(self, name, call):
        started = time.monotonic()
        answer = call()
        self.figures[name] = f"{time.monotonic() - started:.2f} s"
        return answer

    def said_since(self, count):
        """What the console said of UI Automation after its first `count` lines."""
        return [line for line in self.recorder.lines()[count:] if "UI Automation" in line]

    def provider_killed(self):
        before = self.ok("/getClicks")
        lines = len(self.recorder.lines())
        killed = subprocess.run(["wine", "taskkill", "/F", "/IM", SERVER], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=60)
        check(killed.returncode == 0, f"taskkill of the stand-in's process: {killed.stdout.strip()}")
        # The automation object's process is gone: the poll says so once, and a press
        # records nothing while it is.
        xdotool("mousemove", *centre(self.places["edit"]))
        status, _ = self.timed("/getAppByMouse after the provider died", lambda: self.request("/getAppByMouse"))
        check(status == 500, f"/getAppByMouse answered {status}")
        check(self.said_since(lines) == [GONE], f"the console said {self.said_since(lines)}")
        self.ok("/setClick")
        xdotool("click", 1)
        time.sleep(0.5)
        check(self.ok("/getClicks") == before, "a press recorded while UI Automation was gone")
        # The elements recorded through it are gone with it; every route still answers.
        check(self.timed("/checkObject after the provider died",
                         lambda: self.ok("/checkObject", {"position": "0"})) == b"false",
              "an element of the dead provider exists")
        # Focusing one fails as for an element that is gone; the search says why it cannot run.
        flags = self.focus_flags()
        status, _ = self.timed("/markObject after the provider died",
                               lambda: self.request("/markObject", {"position": "1"}))
        check(status == 200 and self.focus_flags()[len(flags):] == ["false"],
              f"/markObject answered {status}, the console said {self.focus_flags()[len(flags):]}")
        status, body = self.timed("/checkSelector after the provider died",
                                  lambda: self.request("/checkSelector", {"position": "0"}))
        check(status == 500 and body == GONE.encode(), f"/checkSelector answered {status}: {body[:200]!r}")
        self.json("/getMouse")
        self.json("/getBot")
        check(self.ok("/getClicks") == before, "the recording changed when its provider died")
        # Each capture makes a new automation object; under Wine none comes (its rpcss keeps
        # the dead process's class object), and that is not said again.
        status, body = self.request("/getAppByMouse")
        check(status == 500 and body == GONE.encode(), f"/getAppByMouse answered {status}: {body[:200]!r}")
        check(self.said_since(lines) == [GONE], f"the console said {self.said_since(lines)}")

    def run(self):
        steps = [
            ("start-up through the stand-in in another process", self.start),
            ("hovering the button captures its record across processes", self.hover_button),
            ("windowless items and raw-only panes across processes", self.windowless_and_raw_only),
            ("entries recorded, checked and found across processes", self.recorded_across_processes),
            ("markObject focuses and outlines across processes", self.mark_object),
            ("the provider's process killed: the service answers and keeps the recording", self.provider_killed),
            ("no typed text on the console, the recorder still runs", self.secrets_kept),
        ]
        return run_steps(steps, self.figures, self.tell_failure, self.clean_up)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: remote_test.py RECORDER_EXE TEST_APP_EXE")
    sys.exit(Remote(*map(os.path.abspath, sys.argv[1:])).run())
