"""The accessibility bus restarts under a running recorder: its launcher and registry end
and start again, and so does the application. While the bus is gone capture says why and
a press records nothing; once it is back the recorder reaches the new bus by itself, and
a click on the new application is recorded with the new application's element and
window. Usage (on the desktop of desktop_env.sh): reconnect_test.py RECORDER GTK_TEST_APP"""

import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import BUTTON, EMPTY_DESKTOP, App, Scenario, dbus_send, xdotool  # noqa: E402
from recorder_run import check, poll, run_steps  # noqa: E402

GONE = "the accessibility bus is gone: capture waits for it to come back"
BACK = "the accessibility bus is back: capture goes on"


class Reconnect(Scenario):
    def first_capture(self):
        # An entry of the first application, whose element goes with the bus.
        self.hover(BUTTON, "Press me")
        self.recorder.ok("/setClick")
        xdotool("click", 1)
        poll(lambda: len(self.recorder.json("/getClicks")) == 1, "the first recorded click")
        check(self.recorder.ok("/checkObject", {"position": "0"}) == b"true", "the first entry is not found")

    def bus_restarts(self):
        # The whole accessibility side goes: bus (with its registry) and application. The
        # launcher ended is the one that serves the bus now: the session bus starts one of
        # its own when asked for the address while none runs (as the recorder or the
        # application may ask once theirs is gone), and then ours finds the name taken.
        owner = dbus_send("--session", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:org.a11y.Bus").stdout.split()
        check(len(owner) == 2 and owner[0] == "uint32", f"no accessibility bus launcher: {owner}")
        launcher = int(owner[1])
        os.kill(launcher, signal.SIGTERM)
        for process in self.daemons:
            if process.pid == launcher:
                process.wait(timeout=10)
        self.app.close()

        def refused():
            status, body = self.recorder.request("/getAppByMouse")
            return status == 500 and GONE.encode() in body

        poll(refused, "/getAppByMouse to answer 500 with the lost bus")
        # A press while the bus is gone records nothing and leaves the mode armed.
        entries = len(self.recorder.json("/getClicks"))
        self.recorder.ok("/setClick")
        xdotool("mousemove", *EMPTY_DESKTOP)
        xdotool("click", 1)
        time.sleep(0.3)
        check(len(self.recorder.json("/getClicks")) == entries, "a press on a lost bus was recorded")

        address = self.start_accessibility_bus()
        # Published where a desktop's launcher publishes it (see desktop_env.sh).
        subprocess.run(["xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", address],
                       check=True, timeout=10)
        self.app = App(self.app_program, self.root, self.env)
        poll(lambda: self.app.said("mapped"), "the new application's window")
        self.find_origin()

    def capture_is_back(self):
        record, _ = self.hover(BUTTON, "Press me")
        check(record["control"]["ctrlid"] == "press_button", f"ctrlid {record['control']['ctrlid']!r}")
        # X may hand the new window the old one's id: it is checked against the new
        # application's window, not against the old one.
        window = self.app_window()
        check(record["app"]["handle_"] == window,
              f"the record names window {record['app']['handle_']}, the new application's is {window}")
        lines = self.recorder.lines()
        check(lines.count(GONE) == 1 and lines.count(BACK) == 1,
              f"{lines.count(GONE)} lines of the lost bus and {lines.count(BACK)} of its return")
        check(lines.index(GONE) < lines.index(BACK), "the return was said before the loss")
        self.new_window = record["app"]["handle_"]

    def click_on_the_new_application(self):
        # /setClick is still armed from the press while the bus was gone.
        clicks_before = self.app.said("clicked")
        xdotool("click", 1)
        entries = poll(lambda: len(self.recorder.json("/getClicks")) == 2 and self.recorder.json("/getClicks"),
                       "the recorded click")
        entry = entries[1]
        check(entry["control"]["ctrlid"] == "press_button" and entry["control"]["name"] == "Press me",
              f"the entry names {entry['control'].get('name')!r}")
        check(entry["control"]["handle"] == str(self.new_window) and entry["app"]["handle_"] == self.new_window,
              f"the entry names window {entry['app']['handle_']}, the new one is {self.new_window}")
        poll(lambda: self.app.said("clicked") > clicks_before, "the application to get the click")
        check(self.recorder.ok("/checkObject", {"position": "1"}) == b"true", "the new entry is not found")
        # The first entry's element went with the old bus, though its bus name and path may
        # well be the new button's now; its selector finds the new button.
        check(self.recorder.ok("/checkObject", {"position": "0"}) == b"false",
              "the element of the old bus is said to exist")
        health = self.recorder.json("/checkSelector", {"position": "0"})
        check(health["complete"] and health["matches"] == 1 and not health["recorded"],
              f"the first entry's selector on the new bus: {health}")
        # libatspi was asked nothing through a stale application: GLib would have said so.
        errors = self.recorder.errors()
        check("CRITICAL" not in errors and "WARNING" not in errors, f"the recorder's stderr: {errors[-600:]!r}")
        check(self.recorder.alive(), "the recorder ended")

    def run(self):
        steps = [
            ("start-up", self.start),
            ("a capture on the first bus", self.first_capture),
            ("the bus, its registry and the application restart", self.bus_restarts),
            ("capture comes back by itself, with the new application", self.capture_is_back),
            ("a click on the new application is recorded", self.click_on_the_new_application),
            ("the bus restarts again", self.bus_restarts),
            ("capture comes back once more", self.capture_is_back_again),
        ]
        return run_steps(steps, self.figures, self.tell_failure, self.clean_up)

    def capture_is_back_again(self):
        record, _ = self.hover(BUTTON, "Press me")
        check(record["app"]["handle_"] == self.app_window(), "the record names another window")
        lines = self.recorder.lines()
        check(lines.count(GONE) == 2 and lines.count(BACK) == 2,
              f"{lines.count(GONE)} lines of the lost bus and {lines.count(BACK)} of its return")

    def app_window(self):
        return int(subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Recorder test app$"],
                                  stdout=subprocess.PIPE, text=True, timeout=10).stdout.split()[0])


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(Reconnect(sys.argv[1], sys.argv[2]).run())
