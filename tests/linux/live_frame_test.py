"""The live frame on a private virtual desktop: around the button that the polls capture,
absent from the scratch image of the pane beside it, never what a capture finds, gone
when the pointer leaves the window or the button (before a poll), when the page turns it
off and when polls stop.
Usage (on the desktop of desktop_env.sh): live_frame_test.py RECORDER GTK_TEST_APP LINUX_PROBE [WINDOW_MANAGER]"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import BAR, BARE_PANE, BUTTON, BUTTON_RECT, EMPTY_DESKTOP, Scenario, xdotool  # noqa: E402
from recorder_run import check, poll, run_steps  # noqa: E402

COLOUR = (232, 0, 138)  # kLiveFrameColour
THICKNESS = 2


def near(pixel, colour):
    return all(abs(a - b) <= 8 for a, b in zip(pixel, colour))


class LiveFrameScenario(Scenario):
    def __init__(self, recorder_program, app_program, probe_program, window_manager=None):
        super().__init__(recorder_program, app_program, window_manager)
        self.probe = probe_program
        self.shots = tempfile.mkdtemp(prefix="live-frame.")

    def screen(self, x, y, width, height):
        """The screen's pixels there, rows of (r, g, b)."""
        path = os.path.join(self.shots, "screen.ppm")
        subprocess.run([self.probe, "screen", str(x), str(y), str(width), str(height), path],
                       check=True, timeout=10, env=self.env)
        with open(path, "rb") as f:
            data = f.read()
        head = data.split(b"\n", 3)
        w, h = map(int, head[1].split())
        body = head[3]
        return [[tuple(body[(row * w + col) * 3:(row * w + col) * 3 + 3]) for col in range(w)] for row in range(h)]

    def button_ring(self):
        """Which of the four bars just outside the button show the frame, and whether any
        pixel inside the button does."""
        left, top = self.at(BUTTON_RECT[:2])
        width, height = BUTTON_RECT[2:]
        t = THICKNESS
        shot = self.screen(left - t, top - t, width + 2 * t, height + 2 * t)
        bars = {
            "top": [shot[0][c] for c in range(width + 2 * t)],
            "bottom": [shot[height + t][c] for c in range(width + 2 * t)],
            "left": [shot[r][0] for r in range(height + 2 * t)],
            "right": [shot[r][width + t] for r in range(height + 2 * t)],
        }
        shown = sorted(name for name, pixels in bars.items() if all(near(p, COLOUR) for p in pixels))
        inside = any(near(p, COLOUR) for row in shot[t:t + height] for p in row[t:t + width])
        return shown, inside

    def framed(self):
        return self.button_ring() == (["bottom", "left", "right", "top"], False)

    def unframed(self):
        shown, inside = self.button_ring()
        return not shown and not inside

    def scratch(self):
        with open(os.path.join(self.workdir, "a.png"), "rb") as f:
            return f.read()

    def pane_image(self, frame_on):
        """a.png of the pane beside the button, captured right after the button was."""
        self.recorder.ok("/setLiveFrame", {"on": "1" if frame_on else "0"})
        self.hover(BUTTON, "Press me")
        if frame_on:
            poll(self.framed, "the frame around the button")
        xdotool("mousemove", *self.at(BARE_PANE))
        time.sleep(0.5)  # the button drawn without its hover light, frame or not
        record = self.recorder.json("/getAppByMouse")
        check(record["control"].get("rec") and record["control"].get("name", "x") == "",
              f"not the pane: {record['control'].get('name')!r}")
        return self.scratch()

    # -- steps ---------------------------------------------------------------------

    def frame_around_the_button(self):
        self.hover(BUTTON, "Press me")
        poll(self.framed, "the four bars just outside the button")
        state = self.recorder.json("/getState")
        check(state["live_frame"] is True, f"live_frame {state['live_frame']!r}")

    def never_in_the_neighbours_image(self):
        without = self.pane_image(frame_on=False)
        with_frame = self.pane_image(frame_on=True)
        check(with_frame == without, "the pane's a.png differs with the frame around the button beside it")

    def never_what_a_capture_finds(self):
        self.hover(BUTTON, "Press me")
        poll(self.framed, "the frame around the button")
        left, top = self.at(BUTTON_RECT[:2])
        # On the frame's top bar: what lies below it is found, the pane.
        xdotool("mousemove", left + 40, top - 1)
        record = self.recorder.json("/getAppByMouse")
        check(record["control"].get("name", "x") == "" and record["parent"],
              f"on the frame: {record['control'].get('name')!r}, {record['control'].get('cls')!r}")
        check(self.unframed(), "the frame stayed around the button when the pane was captured")

    def gone_when_the_pointer_leaves(self):
        self.hover(BUTTON, "Press me")
        poll(self.framed, "the frame around the button")
        xdotool("mousemove", *EMPTY_DESKTOP)
        self.recorder.request("/getAppByMouse")  # no element there
        poll(self.unframed, "the frame to go")

    def gone_as_the_pointer_leaves_the_button(self):
        self.hover(BUTTON, "Press me")
        poll(self.framed, "the frame around the button")
        self.recorder.json("/getAppByMouse")  # kept 2 s from now: going within a second is the move's doing
        xdotool("mousemove", *self.at(BARE_PANE))
        poll(self.unframed, "the frame to go as the pointer left the button, without a poll", timeout=1)
        # Back over the button, the next poll shows it again where it was.
        xdotool("mousemove", *self.at(BUTTON))
        self.recorder.json("/getAppByMouse")
        poll(self.framed, "the frame around the button again")

    def gone_when_turned_off_or_not_polled(self):
        self.hover(BUTTON, "Press me")
        poll(self.framed, "the frame around the button")
        self.recorder.ok("/setLiveFrame", {"on": "0"})
        poll(self.unframed, "the frame to go when the page turns it off", timeout=1)
        self.recorder.json("/getAppByMouse")
        time.sleep(0.3)
        check(self.unframed(), "a poll framed the button while the frame was off")
        self.recorder.ok("/setLiveFrame", {"on": "1"})
        self.recorder.json("/getAppByMouse")
        poll(self.framed, "the frame back once turned on")
        # When it goes (2 s after the last poll) is the frame's unit test: timing it here
        # would fail on a loaded machine.
        poll(self.unframed, "the frame to go without polls", timeout=5)

    def run(self):
        steps = [
            ("start-up", self.start),
            ("the frame around the hovered button", self.frame_around_the_button),
            ("the neighbour's a.png without it", self.never_in_the_neighbours_image),
            ("never what a capture finds", self.never_what_a_capture_finds),
            ("gone when the pointer leaves the window", self.gone_when_the_pointer_leaves),
            ("gone as the pointer leaves the button, before a poll", self.gone_as_the_pointer_leaves_the_button),
            ("gone when turned off and without polls", self.gone_when_turned_off_or_not_polled),
        ]
        return run_steps(steps, self.figures, self.tell_failure, self.clean_up)


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(LiveFrameScenario(*sys.argv[1:]).run())
