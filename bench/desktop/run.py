"""The real-desktop benchmark, on the private desktop that the calling script has set up:
the recorder beside the GTK 3 widget factory and our GTK test application, polled as the
page polls (every 250 ms) and back to back, and in the same loops, turn about, the floor:
what the accessibility bus and the X server cost for the same questions, asked by this
script through python3-gi and python3-xlib. Writes the figures as JSON.

  run.py RECORDER TEST_APP OUT.json

Every recorder figure is client side: one HTTP GET /getAppByMouse on a kept-alive loopback
connection, the reply read whole. Floors:
  pointer      one pointer query of the X server
  extents      a pointer query and the extents of the element last found there
  descent      a pointer query and the walk down from the frame, one hit test a level,
               until a hit test answers none or an element already on the way down
  read_once    each property the capture needs of each element of the chain, read once
               (role, name, accessible id, extents, parent; the process id of the top)
  descent_read_once  descent and read_once of the same element, one after the other: what
               a capture cannot avoid asking (the hit tests that find it, then its chain)
  descent_by_extents_read_once  for Qt, whose point query answers by child order: a pointer
               query, each child's extents from the frame down, then read_once"""

import json
import math
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "accuracy"))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "support"))
from recorder_run import make_working_folder, stop_process, stop_process_group, with_stand_in_browser  # noqa: E402
import truth  # noqa: E402
import walk  # noqa: E402
from walk import Atspi, GLib  # noqa: E402
from Xlib import X  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

PACE = 0.25              # the page's poll interval
BACK_TO_BACK = 200       # polls per back-to-back row
PACED = 24               # polls per paced row (6 s each)
NEW_ELEMENTS = 60        # polls per new-element row
STARTS = 7               # starts per start-up row
SETTLE = 0.1             # after the pointer moved to a new element, before the poll
# Ordinary controls: what a user clicks. Labels and containers are left out.
ORDINARY = {"push button", "toggle button", "check box", "radio button", "combo box", "text",
            "spin button", "slider", "page tab", "menu item", "entry", "password text",
            "scroll bar", "link", "list item", "table cell"}


def log(*args):
    print("bench desktop:", *args, file=sys.stderr, flush=True)


def stats(values):
    ordered = sorted(values)
    pick = lambda f: ordered[max(0, math.ceil(f * len(ordered)) - 1)]  # noqa: E731
    return dict(median=pick(0.5), p95=pick(0.95), min=ordered[0], max=ordered[-1], n=len(ordered))


class Pointer:
    def __init__(self, x_side):
        self.display = x_side.display
        self.root = x_side.root

    def move(self, x, y):
        xtest.fake_input(self.display, X.MotionNotify, x=int(x), y=int(y))
        self.display.sync()

    def query(self):
        p = self.root.query_pointer()
        return p.root_x, p.root_y


class Client:
    """One kept-alive connection, as a browser holds it; the request made once and the
    reply read by its length, so that the figure is the recorder's and the loopback's
    and little of this script's."""

    def __init__(self, port):
        self.port = port
        self.request = (f"GET /getAppByMouse HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                        "Connection: keep-alive\r\n\r\n").encode()
        self.sock = None
        self.pending = b""

    def connect(self):
        self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=15)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.pending = b""

    def exchange(self):
        self.sock.sendall(self.request)
        data = self.pending
        while b"\r\n\r\n" not in data:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("the recorder closed the connection")
            data += chunk
        head, _, rest = data.partition(b"\r\n\r\n")
        lines = head.split(b"\r\n")
        status = int(lines[0].split()[1])
        length = next((int(line.split(b":", 1)[1]) for line in lines[1:]
                       if line.lower().startswith(b"content-length:")), None)
        if length is None:
            raise RuntimeError("a reply without Content-Length")
        while len(rest) < length:
            chunk = self.sock.recv(max(65536, length - len(rest)))
            if not chunk:
                raise ConnectionError("the recorder closed the connection")
            rest += chunk
        self.pending = rest[length:]
        return status, rest[:length]

    def check_selector(self):
        """(seconds, parsed reply) of /checkSelector of the current capture"""
        poll_request = self.request
        self.request = poll_request.replace(b"/getAppByMouse", b"/checkSelector")
        try:
            return self.poll()
        finally:
            self.request = poll_request

    def poll(self):
        """(seconds, parsed reply)"""
        for attempt in range(2):
            if self.sock is None:
                self.connect()
            started = time.perf_counter()
            try:
                status, body = self.exchange()
            except OSError:
                self.sock.close()
                self.sock = None
                if attempt:
                    raise
                continue
            took = time.perf_counter() - started
            if status != 200:
                raise RuntimeError(f"{self.request.split()[1].decode()} answered {status}")
            return took, json.loads(body)
        raise AssertionError("unreachable")


# Real applications of other toolkits, one at a time over the others, for the new-element
# rows beside their floors: (key, what, command, application name, environment, start-up
# seconds). {tmp} is the scratch folder, {forms} the accuracy benchmark's form page.
OTHER_APPS = [
    ("writer", "LibreOffice Writer", ["soffice", "--writer", "--norestore", "--nologo", "--nolockcheck",
                                      "-env:UserInstallation=file://{tmp}/office"],
     "soffice", {"SAL_USE_VCLPLUGIN": "gtk3"}, 90),
    ("featherpad", "FeatherPad (Qt 5)", ["featherpad"], "FeatherPad", {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}, 40),
    ("firefox", "Firefox, a local form page", ["firefox-esr", "--no-remote", "--new-instance", "--profile",
                                                "{tmp}/firefox", "file://{forms}"],
     "Firefox", {"MOZ_ENABLE_WAYLAND": "0", "GNOME_ACCESSIBILITY": "1"}, 60),
]

# After the stopped application runs again, its cool-down (a few seconds) ends before the next rows.
HUNG_RECOVERY = 10


class Recorder:
    def __init__(self, program, root, env):
        self.program, self.root, self.env = program, root, env
        self.process = None

    def start(self):
        """Seconds from the start of the process to its port taking a connection."""
        workdir = tempfile.mkdtemp(dir=self.root, prefix="recorder.")
        self.port = make_working_folder(workdir, "recorder")
        env = with_stand_in_browser(self.env, os.path.join(workdir, "opened"))
        self.out = open(os.path.join(workdir, "recorder.log"), "wb")
        started = time.perf_counter()
        self.process = subprocess.Popen([self.program], cwd=workdir, env=env, stdout=self.out,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        deadline = started + 30
        while True:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return time.perf_counter() - started
            except OSError:
                if self.process.poll() is not None or time.perf_counter() > deadline:
                    raise RuntimeError("the recorder did not start")
                time.sleep(0.0005)

    def stop(self):
        if self.process:
            stop_process(self.process)
            self.out.close()
        self.process = None


class Application:
    def __init__(self, command, tmp, env, name):
        self.log = open(os.path.join(tmp, f"{name}.log"), "wb")
        self.process = subprocess.Popen(command, env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, start_new_session=True)

    def stop(self):
        stop_process_group(self.process)
        self.log.close()


class Floor:
    """The same questions the recorder asks, each at its least: one call per answer."""

    def __init__(self, pointer):
        self.pointer = pointer
        self.screen = Atspi.CoordType.SCREEN

    def pointer_only(self):
        started = time.perf_counter()
        self.pointer.query()
        return time.perf_counter() - started

    def extents(self, accessible):
        started = time.perf_counter()
        self.pointer.query()
        accessible.get_extents(self.screen)
        return time.perf_counter() - started

    def descent(self, frame):
        """(seconds, the element found). The query at the element found answers none, or
        an element already on the way down (Firefox answers the element itself): there
        the descent ends, as the recorder's does."""
        started = time.perf_counter()
        x, y = self.pointer.query()
        found, seen = frame, [frame]
        for _ in range(64):
            try:
                child = found.get_accessible_at_point(x, y, self.screen)
            except GLib.Error:
                child = None
            if child is None or any(child == s for s in seen):
                break
            found = child
            seen.append(child)
        return time.perf_counter() - started, found

    def descent_by_extents(self, frame):
        """(seconds, the element found): the walk down that Qt needs, whose own point query
        answers by child order and not by what is drawn on top (a bar across the foot of a
        text view): at each level each child's extents, a call each, and the last child in
        order that holds the point."""
        started = time.perf_counter()
        x, y = self.pointer.query()
        found = frame
        for _ in range(64):
            chosen = None
            try:
                count = min(found.get_child_count(), 512)
            except GLib.Error:
                break
            for i in range(count):
                try:
                    child = found.get_child_at_index(i)
                    r = child.get_extents(self.screen) if child is not None else None
                except GLib.Error:
                    continue
                if r is not None and r.x <= x < r.x + r.width and r.y <= y < r.y + r.height:
                    chosen = child
            if chosen is None:
                break
            found = chosen
        return time.perf_counter() - started, found

    def read_once(self, element):
        started = time.perf_counter()
        node, last = element, element
        for _ in range(256):
            role = node.get_role()
            if role in (Atspi.Role.APPLICATION, Atspi.Role.DESKTOP_FRAME):
                break
            node.get_name()
            node.get_accessible_id()
            node.get_extents(self.screen)
            last = node
            node = node.get_parent()
            if node is None:
                break
        last.get_process_id()
        return time.perf_counter() - started


class Bench:
    def __init__(self, recorder_program, test_app):
        self.tmp = tempfile.mkdtemp(prefix="bench-desktop.")
        self.env = dict(os.environ)
        self.recorder = Recorder(recorder_program, self.tmp, self.env)
        self.test_app = test_app
        self.x = walk.XSide()
        self.pointer = Pointer(self.x)
        self.floor = Floor(self.pointer)
        self.walker = walk.Walker()
        g = self.x.root.get_geometry()
        self.screen = (g.width, g.height)
        self.apps = []
        self.result = dict(rows={}, floors={}, notes=[])

    # -- the applications ----------------------------------------------------------------

    def find(self, prefix):
        for name, pid, app in walk.applications():
            if name.startswith(prefix):
                return pid, app
        return None, None

    def frame_of(self, prefix, deadline):
        """(tree of the largest frame, its accessible) once its tree stops growing."""
        last = -1
        while time.monotonic() < deadline:
            _, app = self.find(prefix)
            if app is not None:
                tree = self.walker.node(app)
                frames = [c for c in (tree.children if tree else []) if c.role == "frame" and c.rect]
                if frames:
                    frame = max(frames, key=lambda c: truth.area(c.rect))
                    count = sum(1 for _ in frame.walk())
                    if count == last and count > 5:
                        return frame
                    last = count
            time.sleep(0.5)
        raise RuntimeError(f"{prefix}: no frame came up")

    def start_applications(self):
        self.apps.append(Application(["gtk3-widget-factory"], self.tmp, self.env, "factory"))
        factory = self.frame_of("gtk3-widget-factory", time.monotonic() + 30)
        self.apps.append(Application([self.test_app, "Bench test app"], self.tmp, self.env, "test-app"))
        test_app = self.frame_of("gtk_test_app", time.monotonic() + 30)
        # Side by side, neither covering the other (a bare X server places nothing).
        right = factory.rect[0] + factory.rect[2] + 20
        if right + test_app.rect[2] > self.screen[0]:
            raise RuntimeError(f"the screen is too small for both windows: {factory.rect}, {test_app.rect}")
        for window in self.x.clients():
            if self.x.pid(window) == self.apps[1].process.pid:
                subprocess.run(["xdotool", "windowmove", "--sync", str(window.id), str(right), "40"],
                               check=True, timeout=10, stdout=subprocess.DEVNULL)
        time.sleep(0.5)
        self.factory = self.frame_of("gtk3-widget-factory", time.monotonic() + 10)
        self.test_frame = self.frame_of("gtk_test_app", time.monotonic() + 10)
        log(f"widget factory at {self.factory.rect}, test application at {self.test_frame.rect}")

    def controls(self, frame):
        """(point, expected element) of each ordinary control, once each."""
        chosen, seen = [], set()
        for node in truth.probe_targets(frame, self.screen):
            if node.role not in ORDINARY:
                continue
            point = truth.centre(node.rect)
            expected = truth.expected_at(frame, *point)
            if expected is None or expected.role not in ORDINARY or id(expected) in seen:
                continue
            seen.add(id(expected))
            chosen.append((point, expected))
        return chosen

    def whole_window_point(self, frame):
        """A point whose element is the largest one there is in the frame: the frame
        itself, or the panel that fills it."""
        best = None
        x0, y0, w, h = frame.rect
        for i in range(1, 12):
            for j in range(1, 12):
                point = (x0 + w * i // 12, y0 + h * j // 12)
                found = truth.expected_at(frame, *point)
                if found is not None and (best is None or truth.area(found.rect) > truth.area(best[1].rect)):
                    best = (point, found)
        return best

    # -- the rows ------------------------------------------------------------------------

    def row(self, key, values, includes):
        self.result["rows"][key] = dict(stats([1000 * v for v in values]), includes=includes)

    def floor_row(self, key, values, includes):
        self.result["floors"][key] = dict(stats([1000 * v for v in values]), includes=includes)

    def poll(self, client, expect_same=None):
        took, reply = client.poll()
        if expect_same is not None and reply.get("id") != expect_same:
            self.result["notes"].append("an unchanged poll answered a new capture")
        return took, reply

    def unchanged(self, client, point, element, paced):
        self.pointer.move(*point)
        time.sleep(SETTLE)
        _, first = client.poll()
        ours, floor, descent = [], [], []
        for i in range(PACED if paced else BACK_TO_BACK):
            if paced:
                time.sleep(PACE)
            # Turn about, so that a change in the machine's load touches both.
            if i % 2:
                ours.append(self.poll(client, first.get("id"))[0])
                floor.append(self.floor.extents(element))
            else:
                floor.append(self.floor.extents(element))
                ours.append(self.poll(client, first.get("id"))[0])
            if not paced:
                descent.append(self.floor.descent(self.factory.ref)[0])
        return ours, floor, descent

    def moving(self, client, point, element, rect):
        """The pointer a pixel further each poll, within one element."""
        x0, y0, w, h = rect
        self.pointer.move(*point)
        time.sleep(SETTLE)
        _, first = client.poll()
        ours, floor = [], []
        span = max(1, min(w, h) // 2 - 2)
        for i in range(BACK_TO_BACK // 2):
            dx = (i % span) - span // 2
            self.pointer.move(point[0] + dx, point[1] + (dx // 2))
            ours.append(self.poll(client, first.get("id"))[0])
            floor.append(self.floor.descent(self.factory.ref)[0])
        return ours, floor

    def new_elements(self, client, targets, by_extents=None):
        """(ours, read once, descent, descent + read once: what a capture cannot avoid);
        with `by_extents` (a list), also the descent by the children's extents + read once."""
        ours, floor, descent, both, last = [], [], [], [], None
        for i in range(NEW_ELEMENTS):
            point, expected, frame = targets[i % len(targets)]
            self.pointer.move(*point)
            time.sleep(SETTLE)
            took, reply = client.poll()
            if last is not None and reply.get("id") == last:
                self.result["notes"].append(f"no new capture at {point}")
            last = reply.get("id")
            ours.append(took)
            d, found = self.floor.descent(frame.ref)
            descent.append(d)
            floor.append(self.floor.read_once(found))
            both.append(d + floor[-1])
            if by_extents is not None:
                d, found = self.floor.descent_by_extents(frame.ref)
                by_extents.append(d + self.floor.read_once(found))
        return ours, floor, descent, both

    def selector_checks(self, client, targets):
        """/checkSelector right after each new capture: the check the live panel makes."""
        took = []
        for i in range(NEW_ELEMENTS):
            point, _, _ = targets[i % len(targets)]
            self.pointer.move(*point)
            time.sleep(SETTLE)
            _, record = client.poll()
            t, health = client.check_selector()
            if health.get("id") != record.get("id"):
                self.result["notes"].append(f"a check of another capture at {point}")
            took.append(t)
        return took

    def other_application(self, client, key, what, command, name, env, start_time):
        """New-element rows of one more application, started over the others and ended after."""
        forms = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "accuracy", "forms.html")
        os.makedirs(os.path.join(self.tmp, "firefox"), exist_ok=True)
        command = [c.format(tmp=self.tmp, forms=os.path.abspath(forms)) for c in command]
        app = Application(command, self.tmp, dict(self.env, **env), key)
        try:
            frame = self.frame_of(name, time.monotonic() + start_time)
            controls = [(p, e, frame) for p, e in self.controls(frame)]
            if len(controls) < 2:
                self.result["notes"].append(f"{what}: too few controls to point at")
                return
            # Qt's point query is not what the recorder may trust: its floor is reported beside
            # the walk by the children's extents that a right answer needs.
            try:
                by_extents = [] if frame.ref.get_application().get_toolkit_name() == "Qt" else None
            except GLib.Error:
                by_extents = None
            ours, floor, descent, both = self.new_elements(client, controls, by_extents)
            if by_extents:
                self.floor_row(f"descent_by_extents_read_once_{key}", by_extents,
                               f"pointer query + each child's extents from the frame down, then each property "
                               f"of the chain read once, {what}")
            self.row(f"new_control_{key}", ours, f"/getAppByMouse at a new control of {what} each poll "
                     f"({len(controls)} ordinary controls), capture, a.png written, thumbnail")
            self.floor_row(f"read_once_{key}", floor, f"each property of the chain read once, {what}")
            self.floor_row(f"descent_read_once_{key}", both, f"pointer query + hit tests from the frame down, then "
                           f"each property of the chain read once, {what}")
        except Exception as error:  # a row missing, noted; the rest of the benchmark goes on
            self.result["notes"].append(f"{what}: {error}")
        finally:
            app.stop()

    def hung_application(self, client, point):
        """/getAppByMouse over a control of the test application while it is stopped: the
        first poll waits for the call's time-out, the next ones answer during its cool-down."""
        self.pointer.move(*point)
        self.poll(client)
        process = self.apps[1].process
        process.send_signal(signal.SIGSTOP)
        first, during = [], []
        try:
            for i in range(21):
                started = time.perf_counter()
                status, body = client.exchange()
                took = time.perf_counter() - started
                if status == 500 and b"the application does not answer" in body:
                    (during if first else first).append(took)
                elif not first:
                    first.append(took)
                time.sleep(0.05)
        finally:
            process.send_signal(signal.SIGCONT)
        return first, during

    def starts(self, point):
        self.pointer.move(*point)
        time.sleep(SETTLE)
        took = []
        for _ in range(STARTS):
            took.append(self.recorder.start())
            self.recorder.stop()
        return took

    def run(self):
        try:
            self.pointer.move(self.screen[0] - 5, self.screen[1] - 5)
            self.start_applications()
            controls = [(p, e, self.factory) for p, e in self.controls(self.factory)]
            controls += [(p, e, self.test_frame) for p, e in self.controls(self.test_frame)]
            if len(controls) < 4:
                raise RuntimeError("too few controls to point at")
            log(f"{len(controls)} ordinary controls")
            button = next((c for c in controls if c[1].role == "push button"), controls[0])
            point, element = button[0], button[1].ref
            bare = (self.screen[0] - 5, self.screen[1] - 5)

            self.row("start_on_button", self.starts(point), "process start to the port taking a connection, "
                     "the pointer on a button")
            self.row("start_on_root", self.starts(bare), "the same, the pointer on the bare root window")

            self.recorder.start()
            client = Client(self.recorder.port)
            # Warm both sides once (the bus connections, the library's proxies).
            self.pointer.move(*point)
            client.poll()
            self.floor.descent(self.factory.ref)

            ours, floor, descent = self.unchanged(client, point, element, paced=False)
            self.row("unchanged_back_to_back", ours, "/getAppByMouse over a button, pointer still, back to back")
            self.floor_row("extents_back_to_back", floor, "pointer query + extents of the button")
            self.floor_row("descent_back_to_back", descent, "pointer query + hit tests from the frame down")
            ours, floor, _ = self.unchanged(client, point, element, paced=True)
            self.row("unchanged_paced", ours, "/getAppByMouse over a button, pointer still, every 250 ms")
            self.floor_row("extents_paced", floor, "pointer query + extents of the button, every 250 ms")
            floor = [self.floor.pointer_only() for _ in range(BACK_TO_BACK)]
            self.floor_row("pointer", floor, "one pointer query")

            large = max((c for c in controls if c[2] is self.factory), key=lambda c: truth.area(c[1].rect))
            ours, floor = self.moving(client, large[0], large[1].ref, large[1].rect)
            self.row("moving_within", ours, f"/getAppByMouse, pointer moved 1 px each poll within a "
                     f"{large[1].rect[2]} x {large[1].rect[3]} {large[1].role}")
            self.floor_row("descent_moving", floor, "pointer query + hit tests from the frame down, same loop")

            ours, floor, descent, both = self.new_elements(client, controls)
            self.row("new_control", ours, f"/getAppByMouse at a new control each poll ({len(controls)} ordinary "
                     "controls of both applications), capture, a.png written, thumbnail")
            self.floor_row("read_once", floor, "each property of the chain read once")
            self.floor_row("descent_new", descent, "pointer query + hit tests from the frame down")
            self.floor_row("descent_read_once", both, "pointer query + hit tests from the frame down, then each "
                           "property of the chain read once (what a capture cannot avoid)")

            # One application's control, then the other's: each window's frame is kept.
            alternating = [c for pair in zip([c for c in controls if c[2] is self.factory],
                                             [c for c in controls if c[2] is self.test_frame]) for c in pair]
            ours, _, _, both = self.new_elements(client, alternating)
            self.row("new_control_alternating", ours, "/getAppByMouse at a new control each poll, the two "
                     "applications' in turn, capture, a.png written, thumbnail")
            self.floor_row("descent_read_once_alternating", both, "pointer query + hit tests from the frame down, "
                           "then each property of the chain read once, the two applications' controls in turn")

            for key, frame, what in (("selector_check_test_app", self.test_frame, "the GTK test application"),
                                     ("selector_check_factory", self.factory, "the GTK 3 widget factory")):
                targets = [c for c in controls if c[2] is frame]
                if targets:
                    self.row(key, self.selector_checks(client, targets), "/checkSelector of the capture just made, "
                             f"at a new control of {what} each time")

            mine = next((c for c in controls if c[2] is self.test_frame), None)
            if mine:
                first, during = self.hung_application(client, mine[0])
                self.row("hung_first", first, "/getAppByMouse over the test application just stopped (SIGSTOP): "
                         "the call's time-out")
                if during:
                    self.row("hung_cool_down", during, "/getAppByMouse over it during its cool-down: 500, "
                             "the application does not answer")
                time.sleep(HUNG_RECOVERY)

            if os.environ.get("BENCH_OTHER_APPS", "1") != "0":
                for other in OTHER_APPS:
                    self.other_application(client, *other)

            windows = [(p, e, f) for f in (self.factory, self.test_frame)
                       for p, e in [self.whole_window_point(f)] if e is not None]
            sizes = ", ".join(f"{e.rect[2]} x {e.rect[3]} {e.role}" for _, e, _ in windows)
            ours, floor, _, _ = self.new_elements(client, windows)
            self.row("new_window", ours, f"/getAppByMouse at a whole window each poll ({sizes}), "
                     "capture, a.png written, thumbnail")
            self.floor_row("read_once_window", floor, "each property of the chain read once")
        finally:
            self.recorder.stop()
            for app in reversed(self.apps):
                app.stop()
            self.x.close()
            shutil.rmtree(self.tmp, ignore_errors=True)
        return self.result


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    result = Bench(argv[0], argv[1]).run()
    with open(argv[2], "w") as f:
        json.dump(result, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
