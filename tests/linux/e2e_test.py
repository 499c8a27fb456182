"""The recorder end to end on a private virtual desktop (see desktop_env.sh, which the
calling script has sourced): the real program, the GTK test application, xdotool for
the user's hands. Usage: e2e_test.py RECORDER GTK_TEST_APP [WINDOW_MANAGER]
With a window manager (openbox) the windows are reparented and decorated, focus goes
through the window manager, and the test finds the widgets from the window's origin.

Steps depend on one another (the recording grows as the user works), so this is one
scenario of named steps; the first failing step ends it."""

import base64
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from recorder_run import (LoggedProcess, check, make_working_folder, ok, ok_json, png_size, poll, request,  # noqa: E402
                          run_steps, with_stand_in_browser)

# Where the test application puts its widgets, from its window's origin: the button's
# rectangle and the widgets' centres, below the menu bar.
BAR = 25
BUTTON_RECT = (20, BAR + 20, 160, 34)
BUTTON = (100, BAR + 37)
ENTRY = (100, BAR + 97)
NOTE_ENTRY = (300, BAR + 97)  # a second unnamed entry beside the first
COMBO = (100, BAR + 157)
SECOND_ITEM = (100, BAR + 188)  # in the combo's open list, which opens over the combo
FILE_MENU = (19, 12)
OPEN_ITEM = (60, 62)  # in the open File menu, over the button
SAVE_AS_ITEM = (58, 89)  # in the open File menu, over a separator of the window
FIRST_PAGE_LABEL = (85, BAR + 246)  # the hidden page's entry lies there too
LABEL_BUTTON = (290, BAR + 37)
MOVED_TO = (400, 300)
EMPTY_DESKTOP = (900, 800)
BARE_PANE = (300, BAR + 125)  # where a right click opens the context menu
# The context menu's items below its top-left corner, the pointer of the right click.
CONTEXT_ITEMS = {"Cut": (40, 14), "Copy": (40, 41), "Paste": (40, 68)}
TYPED = "hello world"


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=10,
                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)


def dbus_send(*args):
    return subprocess.run(["dbus-send", "--print-reply=literal", *args], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True, timeout=10)


def xdotool_output(*args):
    done = subprocess.run(["xdotool", *map(str, args)], timeout=10,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return done.stdout.split()


class Recorder(LoggedProcess):
    def __init__(self, program, workdir, env):
        super().__init__([program], workdir, env, "recorder", stop_timeout=5)
        self.workdir = workdir
        self.port = None

    def request(self, route, fields=None, timeout=10):
        return request(self.port, route, fields, timeout)

    def ok(self, route, fields=None):
        return ok(self.port, route, fields)

    def json(self, route, fields=None):
        return ok_json(self.port, route, fields)


class App:
    def __init__(self, program, workdir, env):
        self.stdout_path = os.path.join(workdir, "app.out")
        with open(self.stdout_path, "wb") as out:
            self.process = subprocess.Popen([program], env=env, stdout=out,
                                            stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)

    def said(self, word):
        with open(self.stdout_path) as f:
            return f.read().split().count(word)

    def said_line(self, line):
        with open(self.stdout_path) as f:
            return f.read().splitlines().count(line)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


class Scenario:
    def __init__(self, recorder_program, app_program, window_manager=None):
        self.root = tempfile.mkdtemp(prefix="recorder-e2e.")
        self.workdir = os.path.join(self.root, "work")
        self.port = make_working_folder(self.workdir, "recorder under test")
        # The stand-in browser only notes the address it was sent to.
        self.opened = os.path.join(self.root, "opened")
        self.env = with_stand_in_browser(os.environ, self.opened)
        self.recorder_program = recorder_program
        self.app_program = app_program
        self.window_manager_program = window_manager
        self.window_manager = None
        self.origin = (0, 0)
        self.app = None
        self.recorder = None
        self.figures = {}
        self.daemons = []  # started by the steps, ended with the scenario

    def daemon(self, *command):
        # Ended with the scenario, and with this test even when it is killed.
        process = subprocess.Popen(["setpriv", "--pdeathsig", "TERM", *command], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   stdin=subprocess.DEVNULL)
        self.daemons.append(process)
        return process

    def start_accessibility_bus(self):
        """A new bus and registry, as a session would start them again; their address."""
        args = os.environ.get("DESKTOP_ENV_LAUNCHER_ARGS", "--launch-immediately --a11y=1").split()
        self.daemon("/usr/libexec/at-spi-bus-launcher", *args)
        address = poll(lambda: dbus_send("--session", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                         "org.a11y.Bus.GetAddress").stdout.strip(),
                       "the new accessibility bus").replace(" ", "")
        if "--a11y=1" not in args:  # see desktop_env.sh
            dbus_send("--session", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                      "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true")
        self.daemon("/usr/libexec/at-spi2-registryd")
        poll(lambda: "true" in dbus_send(f"--bus={address}", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus.NameHasOwner",
                                         "string:org.a11y.atspi.Registry").stdout, "the new registry")
        return address

    def at(self, offset):
        return (self.origin[0] + offset[0], self.origin[1] + offset[1])

    def find_origin(self):
        windows = poll(lambda: xdotool_output("search", "--onlyvisible", "--name", "^Recorder test app$"),
                       "the test application's window")
        info = subprocess.run(["xwininfo", "-id", windows[0]], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, timeout=10).stdout
        x = re.search(r"Absolute upper-left X:\s+(-?\d+)", info)
        y = re.search(r"Absolute upper-left Y:\s+(-?\d+)", info)
        check(x and y, "no geometry of the test application's window")
        self.origin = (int(x.group(1)), int(y.group(1)))

    # -- steps ---------------------------------------------------------------------

    def start(self):
        xdotool("mousemove", *EMPTY_DESKTOP)
        if self.window_manager_program:
            self.window_manager = subprocess.Popen(
                [self.window_manager_program, "--sm-disable"], env=self.env,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
            poll(lambda: subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True, timeout=10).stdout.count("window id"),
                 "the window manager")
        self.app = App(self.app_program, self.root, self.env)
        poll(lambda: self.app.said("mapped"), "the test application's window")
        self.find_origin()
        self.recorder = Recorder(self.recorder_program, self.workdir, self.env)
        address = poll(lambda: os.path.exists(self.opened) and open(self.opened).read().strip(),
                       "the browser to be sent to the page")
        check(re.fullmatch(rf"http://127\.0\.0\.1:{self.port}\?_=\d{{4}}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{{6}})?",
                           address), f"unexpected address {address!r}")
        self.recorder.port = self.port
        page = poll(lambda: self.recorder.ok("/"), "the service to answer")
        check(b"recorder under test" in page, "/ did not serve web/main.html")

    def hover(self, where, name_or_id):
        """Moves the pointer and polls like the page until the record shows the element."""
        xdotool("mousemove", *self.at(where))
        started = time.monotonic()

        def captured():
            record = self.recorder.json("/getAppByMouse")
            control = record.get("control") or {}
            return record if name_or_id in (control.get("name"), control.get("ctrlid")) else None

        record = poll(captured, f"a record of {name_or_id}")
        return record, time.monotonic() - started

    def hover_button(self):
        record, _ = self.hover(BUTTON, "Press me")
        control, app = record["control"], record["app"]
        check(control["ctrlid"] == "press_button", f"ctrlid {control['ctrlid']!r}")
        left, top = self.at(BUTTON_RECT[:2])
        expected = f"({left}, {top}, {left + BUTTON_RECT[2]}, {top + BUTTON_RECT[3]})"
        check(control["rec"] == expected, f"rec {control['rec']!r}, expected {expected}")
        check(control["handle"] == str(app["handle_"]) and app["handle_"] > 0,
              "the button's handle is not its window's")
        width, height = png_size(base64.b64decode(control["capture"]))
        check((width, height) == (300, 63), f"thumbnail {width} x {height}")  # 160 x 34
        with open(os.path.join(self.workdir, "a.png"), "rb") as f:
            scratch = png_size(f.read())  # the button's own pixels, however early they were grabbed
        check(scratch == BUTTON_RECT[2:], f"a.png {scratch[0]} x {scratch[1]}")
        check(app["title"] == "Recorder test app", f"title {app['title']!r}")
        check(os.path.basename(app["path"]) == "gtk_test_app" and app["app"] == "gtk_test_app",
              f"executable {app['path']!r} / {app['app']!r}")
        check(app["class"] == "Gtk_test_app", f"class {app['class']!r}")
        types = [p["ctrltype"] for p in record["parent"]]
        check(types[-1] == "Button" and record["parent"][-1]["title"] == "Press me",
              f"parent entries {types}")
        chain = []
        node = record["element"]
        while isinstance(node, dict):
            chain.append((node["controlTypeName"], node["name"]))
            node = node["children"]
        check(chain[0][0] == "Pane" and chain[1] == ("Window", "Recorder test app")
              and chain[-1] == ("Button", "Press me"), f"selector chain {chain}")
        again = self.recorder.json("/getAppByMouse")
        check(again["id"] == record["id"], "an unchanged element got a new record")
        self.button_record = record

    def demo_points(self):
        # scripts/demo's points, from the application's own report: each in its widget.
        here = os.path.dirname(os.path.abspath(__file__))
        for widget, ctrlid in (("button", "press_button"), ("entry", "name_entry"), ("combo", "choice_combo")):
            done = subprocess.run(["bash", "-c", f'source "{here}/widget_points.sh" && widget_point "$0" "$1"',
                                   widget, self.app.stdout_path], stdout=subprocess.PIPE, text=True, timeout=10)
            check(done.returncode == 0, f"the application did not report its {widget}")
            x, y = map(int, done.stdout.split())
            record, _ = self.hover((x - self.origin[0], y - self.origin[1]), ctrlid)
            left, top, right, bottom = map(int, re.findall(r"-?\d+", record["control"]["rec"]))
            check(left <= x < right and top <= y < bottom,
                  f"the {widget}'s point {x}, {y} lies outside {record['control']['rec']}")

    def measure_polls(self):
        # A new element: the first poll after the pointer moved onto it.
        timings = []
        for where, name in ((ENTRY, "name_entry"), (BUTTON, "Press me")) * 3:
            xdotool("mousemove", *self.at(where))
            time.sleep(0.1)  # let the pointer settle so one request is the whole capture
            started = time.monotonic()
            record = self.recorder.json("/getAppByMouse")
            timings.append(time.monotonic() - started)
            control = record.get("control") or {}
            check(name in (control.get("name"), control.get("ctrlid")), "capture missed the element")
        self.figures["new element"] = f"{1000 * sorted(timings)[len(timings) // 2]:.1f} ms (median of {len(timings)})"
        started = time.monotonic()
        for _ in range(50):
            self.recorder.json("/getAppByMouse")
        self.figures["unchanged poll"] = f"{1000 * (time.monotonic() - started) / 50:.2f} ms (mean of 50)"

    def click_recorded(self):
        self.hover(BUTTON, "Press me")
        self.recorder.ok("/setClick")
        clicks_before = self.app.said("clicked")
        xdotool("click", 1)
        entries = poll(lambda: self.recorder.json("/getClicks") or None, "the recorded click")
        check(len(entries) == 1, f"{len(entries)} entries after one click")
        check(entries[0]["module"] == {"module": "Click", "module_name": "WindowsControl"},
              f"module {entries[0]['module']}")
        poll(lambda: self.app.said("clicked") > clicks_before, "the application to get the click")
        # Armed once, used once.
        xdotool("click", 1)
        poll(lambda: self.app.said("clicked") > clicks_before + 1, "the second click to arrive")
        time.sleep(0.3)
        check(len(self.recorder.json("/getClicks")) == 1, "a disarmed click was recorded")

    def set_text(self):
        self.hover(ENTRY, "name_entry")
        self.recorder.ok("/setText")
        xdotool("click", 1)
        windows = poll(lambda: xdotool_output("search", "--onlyvisible", "--name", "^SetValue$"),
                       "the text prompt")
        # The open prompt holds up the hook's thread, yet pointer moves still arrive.
        xdotool("mousemove", 30, 900)
        poll(lambda: self.recorder.json("/getMouse") == {"x": 30, "y": 900},
             "/getMouse to follow the pointer while the prompt is open")
        # No window manager gives the dialog the keyboard: hand it over.
        xdotool("windowfocus", "--sync", windows[0])
        xdotool("type", "--delay", "20", TYPED)
        xdotool("key", "Return")

        def answered():
            entries = self.recorder.json("/getClicks")
            return entries if len(entries) == 2 and entries[1]["text"] == TYPED else None

        entries = poll(answered, "the prompt's answer in the entry")
        check(entries[1]["module"]["module"] == "SetValue", f"module {entries[1]['module']}")
        check(entries[1]["control"]["ctrlid"] == "name_entry", "SetValue on another element")

    def continuous_recording(self):
        self.recorder.ok("/setRecord")
        self.hover(BUTTON, "Press me")
        xdotool("click", 1)
        poll(lambda: len(self.recorder.json("/getClicks")) == 3, "the first recorded click")
        self.hover(COMBO, "choice_combo")
        xdotool("click", 1)
        poll(lambda: len(self.recorder.json("/getClicks")) == 4, "the second recorded click")
        xdotool("key", "Escape")  # also closes the combo's list
        time.sleep(0.5)
        self.hover(BUTTON, "Press me")
        clicks_before = self.app.said("clicked")
        xdotool("click", 1)
        poll(lambda: self.app.said("clicked") > clicks_before, "the click after Escape")
        time.sleep(0.3)
        entries = self.recorder.json("/getClicks")
        check(len(entries) == 4, f"{len(entries)} entries: Escape did not end the recording")
        check([e["module"]["module"] for e in entries] == ["Click", "SetValue", "Click", "Click"],
              "wrong actions recorded")
        check(entries[3]["control"]["ctrlid"] == "choice_combo", "combo click on another element")

    def select_item(self):
        self.hover(COMBO, "choice_combo")
        xdotool("click", 1)  # no mode is armed: the list just opens
        record, _ = self.hover(SECOND_ITEM, "Second")
        check(record["parent"][-1]["ctrltype"] == "MenuItem", f"list item is a {record['parent'][-1]['ctrltype']}")
        check("ComboBox" in [p["ctrltype"] for p in record["parent"]], "the list item's chain misses the combo")
        check(record["app"]["title"] == "Recorder test app", "the open list belongs to another window")
        self.recorder.ok("/selectItem")
        xdotool("click", 1)
        entries = poll(lambda: (lambda e: e if len(e) == 5 else None)(self.recorder.json("/getClicks")),
                       "the recorded item selection")
        check(entries[4]["module"]["module"] == "SelectItem", f"module {entries[4]['module']}")
        self.recorder.ok("/itemName", {"position": "-1", "name": "Second"})
        check(self.recorder.json("/getClicks")[4]["text"] == "Second", "/itemName did not name the item")
        # The combo box clicked earlier shows the item chosen last (its selection's item).
        time.sleep(0.3)
        with open(self.app.stdout_path) as f:
            chosen = [line[len("chose "):] for line in f.read().splitlines() if line.startswith("chose ")]
        item = self.recorder.json("/getItemName", {"position": "3"})
        check(item == {"id": entries[3]["id"], "name": chosen[-1] if chosen else "First"}, f"/getItemName: {item}")

    def outline_windows(self):
        tree = subprocess.run(["xwininfo", "-root", "-children"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, timeout=10).stdout
        # The bars lie 3 pixels outside the button.
        left, top = self.at(BUTTON_RECT[:2])
        width, height = BUTTON_RECT[2:]
        bars = (f"{width + 6}x3+{left - 3}+{top - 3}", f"{width + 6}x3+{left - 3}+{top + height}",
                f"3x{height}+{left - 3}+{top}", f"3x{height}+{left + width}+{top}")
        return [g for g in bars if re.search(rf"\s{re.escape(g)}\s", tree)]

    def menu_item_recorded(self):
        xdotool("mousemove", *self.at(FILE_MENU))
        xdotool("click", 1)  # no mode is armed: the menu just opens
        # Not the window's own separator under the item, though it lies in the popup too.
        record, _ = self.hover(SAVE_AS_ITEM, "Save As")
        check(record["parent"][-1]["ctrltype"] == "MenuItem", f"the item's chain ends {record['parent'][-1:]}")
        record, _ = self.hover(OPEN_ITEM, "Open")
        chain = [(p["ctrltype"], p["title"]) for p in record["parent"]]
        check(chain[-3:] == [("MenuBar", ""), ("Menu", "File"), ("MenuItem", "Open")],
              f"the menu item's chain {chain}")
        check(record["app"]["title"] == "Recorder test app", "the open menu belongs to another window")
        self.recorder.ok("/setClick")
        xdotool("click", 1)
        entries = poll(lambda: (lambda e: e if len(e) == 6 else None)(self.recorder.json("/getClicks")),
                       "the recorded menu click")
        check(entries[5]["control"]["name"] == "Open", f"recorded {entries[5]['control'].get('name')!r}")
        poll(lambda: self.app.said("Open"), "the menu item to be activated")

    def context_menu_three_times(self):
        # The application makes the menu anew for each opening and destroys the last one:
        # each time the item of the open menu, never one of a menu gone.
        before = len(self.recorder.json("/getClicks"))
        for opening, name in enumerate(["Copy", "Paste", "Cut"], start=1):
            xdotool("mousemove", *self.at(BARE_PANE))
            xdotool("click", 3)
            poll(lambda: self.app.said_line("menu shown") == opening, f"context menu {opening} to open")
            offset = CONTEXT_ITEMS[name]
            record, _ = self.hover((BARE_PANE[0] + offset[0], BARE_PANE[1] + offset[1]), name)
            check(record["parent"][-1]["ctrltype"] in ("Menu", "MenuItem"),
                  f"the item's chain ends {record['parent'][-1:]}")
            self.recorder.ok("/setClick")
            xdotool("click", 1)
            entries = poll(lambda: (lambda e: e if len(e) == before + opening else None)(
                self.recorder.json("/getClicks")), f"the click on {name}")
            check(entries[-1]["control"]["name"] == name, f"recorded {entries[-1]['control'].get('name')!r}")
            poll(lambda: self.app.said(name) >= 1, f"{name} to be activated")
        # The entries go again, so that the steps after see the list they expect.
        for entry in self.recorder.json("/getClicks")[before:]:
            self.recorder.ok("/removeEvent", {"id": entry["id"]})
        check(len(self.recorder.json("/getClicks")) == before, "the context menu's entries stayed")

    def popup_without_accessible(self):
        # A popup window over the button that has no accessible of its own: no element
        # under the pointer, naming the popup, never the button beneath; an armed press
        # records nothing.
        self.hover(BUTTON, "Press me")
        before = len(self.recorder.json("/getClicks"))
        shown = self.app.said_line("bare popup shown")
        self.app.process.send_signal(signal.SIGWINCH)
        poll(lambda: self.app.said_line("bare popup shown") > shown, "the bare popup")

        def refused():
            self.recorder.json("/getAppByMouse")
            return any(line.startswith("eeror no element under the pointer: the popup window ")
                       for line in self.recorder.lines())

        poll(refused, "no element under the popup")
        self.recorder.ok("/setClick")
        xdotool("click", 1)
        poll(lambda: any(line.startswith("nothing recorded: ") for line in self.recorder.lines()),
             "the line of a press that records nothing", timeout=3)
        check(len(self.recorder.json("/getClicks")) == before, "a press on the bare popup was recorded")
        hidden = self.app.said_line("bare popup hidden")
        self.app.process.send_signal(signal.SIGWINCH)
        poll(lambda: self.app.said_line("bare popup hidden") > hidden, "the bare popup to go")
        xdotool("key", "Escape")
        record, _ = self.hover(BUTTON, "Press me")

    def hidden_page_and_label_button(self):
        record, _ = self.hover(FIRST_PAGE_LABEL, "On the first page")
        check(("TabItem", "Shown") in [(p["ctrltype"], p["title"]) for p in record["parent"]],
              "the label's chain misses its page's tab")
        record, _ = self.hover(LABEL_BUTTON, "label_button")
        check(record["control"]["name"] == "Only a label", f"name {record['control']['name']!r}")
        check(record["parent"][-1]["ctrltype"] == "Button", f"a {record['parent'][-1]['ctrltype']}")

    def window_moved(self):
        windows = xdotool_output("search", "--onlyvisible", "--name", "^Recorder test app$")
        xdotool("windowmove", "--sync", windows[0], *MOVED_TO)
        before = self.origin
        poll(lambda: (self.find_origin(), self.origin != before)[1], "the window to move")
        record, _ = self.hover(BUTTON, "Press me")
        left, top = self.at(BUTTON_RECT[:2])
        expected = f"({left}, {top}, {left + BUTTON_RECT[2]}, {top + BUTTON_RECT[3]})"
        poll(lambda: self.recorder.json("/getAppByMouse")["control"]["rec"] == expected,
             f"the moved button's rectangle {expected}")

    def mark_object(self):
        xdotool("mousemove", *EMPTY_DESKTOP)
        started = time.monotonic()
        self.recorder.ok("/markObject", {"position": "0"})
        check(time.monotonic() - started >= 0.9, "no wait between the focus and the outline")
        check(any(line.strip().lower() == "true" for line in self.recorder.lines()),
              "no line with the focus result true")
        # The outline is drawn from a thread of its own: it shows up a moment later.
        poll(lambda: len(self.outline_windows()) == 4, "the four bars of the outline", timeout=3)
        poll(lambda: not self.outline_windows(), "the outline to go", timeout=6)
        status, _ = self.recorder.request("/markObject", {"position": "9"})
        check(status == 500, f"/markObject at a bad position answered {status}")

    def check_object_present(self):
        for position in ("0", "-1", "1", "3"):
            check(self.recorder.ok("/checkObject", {"position": position}) == b"true",
                  f"/checkObject {position} is not true while the application runs")

    def selector_health(self):
        # Every element the pointer reaches: a fresh capture's selector finds the element
        # once, or the check names the level where it finds more.
        costs = []
        seen = set()
        for y in range(BAR + 5, 360, 45):
            for x in range(5, 400, 45):
                xdotool("mousemove", *self.at((x, y)))
                time.sleep(0.03)
                record = self.recorder.json("/getAppByMouse")
                if not record.get("id") or record["id"] in seen:
                    continue
                seen.add(record["id"])
                started = time.monotonic()
                health = self.recorder.json("/checkSelector")
                costs.append(time.monotonic() - started)
                where = f"at {(x, y)} ({(record.get('control') or {}).get('ctrlid') or record['parent'][-1:]})"
                check(health["id"] == record["id"], f"{where}: another record checked")
                check(health["complete"] and health["recorded"], f"{where}: {health}")
                if health["matches"] != 1:
                    level = health["level"]
                    check(level is not None and level["matches"] > 1, f"{where}: {health['matches']} matches, no level")
        check(len(costs) >= 5, f"only {len(costs)} elements under a sweep of the window")
        costs.sort()
        self.figures["then /checkSelector of the capture"] = (f"{1000 * costs[len(costs) // 2]:.1f} ms p50, "
                                          f"{1000 * costs[int(len(costs) * 0.95)]:.1f} ms p95 "
                                          f"({len(costs)} elements)")
        # Two unnamed entries side by side: one selector finds both, at the entry's level.
        for where, entry_id in ((ENTRY, "name_entry"), (NOTE_ENTRY, "note_entry")):
            record, _ = self.hover(where, entry_id)
            health = self.recorder.json("/checkSelector")
            levels = 0
            node = record["element"]
            while isinstance(node, dict):
                levels += 1
                node = node["children"]
            level = health["level"] or {}
            check(health["matches"] == 2 and health["recorded"], f"{entry_id}: {health}")
            check(level.get("index") == levels - 1 and level.get("matches") == 2 and level.get("name") == ""
                  and level.get("within") == "Recorder test app", f"{entry_id}: level {level}")
        self.recorder.ok("/setClick")
        xdotool("click", 1)
        count = poll(lambda: len(self.recorder.json("/getClicks")) or None, "the click on the entry")
        self.entry_position = str(count - 1)
        health = self.recorder.json("/checkSelector", {"position": self.entry_position})
        check(health["matches"] == 2, f"the recorded entry: {health}")

    def get_bot(self):
        project = self.recorder.json("/getBot")["project"]
        scope, block = project["commands"]
        check(scope["father"] == "module" and '"module":"WindowScope"' in scope["command"],
              "first command is no window scope")
        check('\\"title\\": \\"Recorder test app\\"' in scope["command"], "window scope for another window")
        check(block["father"] == "evaluateIf" and block["command"] == "{app_connected}", "no conditional block")
        kinds = [re.search(r'"module":"(\w+)"', c["command"]).group(1) for c in block["children"]]
        check(kinds == ["Click", "SetValue", "Click", "Click", "SelectItem", "Click"], f"commands {kinds}")
        check(block["children"][4]["command"].endswith('","Item":"Second"}'), "SelectItem without the item")
        check(block["children"][1]["command"].endswith(f'","Text":"{TYPED}"}}'), "SetValue without the text")
        check('\\"name\\": \\"Press me\\"' in block["children"][0]["command"], "Click selector lacks the button")
        check('\\"name\\": \\"Open\\"' in block["children"][5]["command"], "Click selector lacks the menu item")
        check(project["vars"] == [{"name": "app_connected", "data": "", "type": "string"}], "vars")

    def hung_application(self):
        # A stopped application answers nothing: the service must still answer (libatspi's
        # timeout bounds every call), with the element taken for gone, and recover after.
        # After its first time-out it cools down: the pointer over it answers 500 with the
        # reason, a selector check over the desktop is incomplete instead of failing.
        self.app.process.send_signal(signal.SIGSTOP)
        try:
            check(self.recorder.ok("/checkObject", {"position": "0"}) == b"false",
                  "a hung application's element exists")
            xdotool("mousemove", *self.at(ENTRY))
            def says():
                status, body = self.recorder.request("/getAppByMouse")
                return status == 500 and b"the application does not answer" in body

            poll(says, "a poll over the hung application to say so")
            health = self.recorder.json("/checkSelector", {"position": "0"})
            check(health["complete"] is False and health["unreadable"] >= 1, f"the check over it: {health}")
            check(self.recorder.ok("/checkObject", {"position": "0"}) == b"false", "its element exists while hung")
        finally:
            self.app.process.send_signal(signal.SIGCONT)
        # Once its cool-down is over it is asked again (the longest is 32 s).
        poll(lambda: self.recorder.ok("/checkObject", {"position": "0"}) == b"true",
             "the element to exist again once the application runs", timeout=40)
        self.hover(BUTTON, "Press me")

    def check_object_after_close(self):
        self.app.close()
        poll(lambda: self.recorder.ok("/checkObject", {"position": "0"}) == b"false",
             "/checkObject to turn false after the application closed")
        # Its window is no longer below the desktop: the selector finds nothing from there.
        health = self.recorder.json("/checkSelector", {"position": "0"})
        level = health["level"] or {}
        check(health["matches"] == 0 and not health["recorded"] and level.get("index") == 1
              and level.get("matches") == 0 and level.get("name") == "Recorder test app",
              f"the closed application's entry: {health}")
        check(self.recorder.ok("/checkObject", {"position": "-1"}) == b"false",
              "the last entry's element still exists")

    def failure_path(self):
        # Over the bare desktop the capture fails and the previous record stays.
        xdotool("mousemove", *EMPTY_DESKTOP)
        record = self.recorder.json("/getAppByMouse")
        check(record["control"].get("name") != "", "the previous record was replaced")
        poll(lambda: any(line.startswith("eeror ") for line in self.recorder.lines()),
             "the eeror line of a failed capture", timeout=3)
        # The previous record lies elsewhere: an armed press records nothing and says so.
        clicks_before = len(self.recorder.json("/getClicks"))
        self.recorder.ok("/setClick")
        xdotool("click", 1)
        poll(lambda: any(line.startswith("nothing recorded: ") for line in self.recorder.lines()),
             "the line of a press that records nothing", timeout=3)
        check(len(self.recorder.json("/getClicks")) == clicks_before, "a press after a failed capture was recorded")

    def secrets_kept(self):
        check(self.recorder.alive(), "the recorder ended")
        output = "\n".join(self.recorder.lines()) + self.recorder.errors()
        check(TYPED not in output, "the typed text reached the console")

    def hang_up_with_the_prompt_open(self):
        # The terminal goes away while the prompt waits: the recorder ends as on an
        # interrupt, and the prompt goes with it. The press is on an element (a press after a
        # capture that found none records nothing): the button of a new application's window.
        self.app = App(self.app_program, self.root, self.env)
        poll(lambda: self.app.said("mapped"), "the test application's window")
        self.find_origin()
        self.hover(BUTTON, "Press me")
        self.recorder.ok("/setText")
        xdotool("click", 1)
        poll(lambda: xdotool_output("search", "--onlyvisible", "--name", "^SetValue$"), "the text prompt")
        self.recorder.process.send_signal(signal.SIGHUP)
        try:
            code = self.recorder.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise StepFailed("the recorder still runs 10 s after SIGHUP")
        check(code == 0, f"the recorder ended with status {code} after SIGHUP")
        poll(lambda: not xdotool_output("search", "--onlyvisible", "--name", "^SetValue$"),
             "the prompt to close")
        self.app.close()

    def start_app_and_recorder(self):
        self.app = App(self.app_program, self.root, self.env)
        poll(lambda: self.app.said("mapped"), "the test application's window")
        self.find_origin()
        journal = os.path.join(self.workdir, "recording.journal")
        if os.path.exists(journal):
            # A fresh recorder, started as the README says: without the journal of the last.
            check(os.stat(journal).st_mode & 0o777 == 0o600, "the journal is not private")
            os.remove(journal)
        self.recorder = Recorder(self.recorder_program, self.workdir, self.env)
        self.recorder.port = self.port
        poll(lambda: self.recorder.ok("/getClicks") == b"[]", "the new recorder to answer")

    def stop_recorder(self):
        self.recorder.process.send_signal(signal.SIGTERM)
        try:
            code = self.recorder.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise StepFailed("the recorder did not end on SIGTERM")
        check(code == 0, f"the recorder ended with status {code}")

    def bus_lost(self):
        # The accessibility bus ends under a recorder with one entry: capture says why,
        # an armed press records nothing (the last record is stale), the list and the bot
        # stay. A new bus is started afterwards for the steps that follow.
        self.start_app_and_recorder()
        self.hover(BUTTON, "Press me")
        self.recorder.ok("/setClick")
        xdotool("click", 1)
        poll(lambda: len(self.recorder.json("/getClicks")) == 1, "the recorded click")
        os.kill(int(os.environ["DESKTOP_ENV_A11Y_LAUNCHER_PID"]), signal.SIGTERM)

        def refused():
            status, body = self.recorder.request("/getAppByMouse")
            return status == 500 and b"the accessibility bus is gone" in body

        poll(refused, "/getAppByMouse to answer 500 with the lost bus")
        self.recorder.ok("/setClick")
        clicks_before = self.app.said("clicked")
        xdotool("click", 1)
        poll(lambda: self.app.said("clicked") > clicks_before, "the press to reach the application")
        time.sleep(0.3)
        check(len(self.recorder.json("/getClicks")) == 1, "a press on a lost bus was recorded")
        check('"module":"WindowScope"' in self.recorder.json("/getBot")["project"]["commands"][0]["command"],
              "no bot after the bus went")
        lines = [line for line in self.recorder.lines() if "accessibility bus is gone" in line]
        check(len(lines) == 1, f"{len(lines)} lines of the lost bus")
        self.stop_recorder()
        self.app.close()
        self.start_accessibility_bus()

    def display_lost(self):
        # A fresh recorder records a click; then the X server ends under it. The recording
        # stays readable, the bot can be fetched, capture says why it fails.
        self.start_app_and_recorder()
        self.hover(BUTTON, "Press me")
        self.recorder.ok("/setClick")
        xdotool("click", 1)
        poll(lambda: len(self.recorder.json("/getClicks")) == 1, "the recorded click")
        os.kill(int(os.environ["DESKTOP_ENV_XVFB_PID"]), signal.SIGKILL)
        gone = poll(lambda: [line for line in self.recorder.lines()
                             if line.startswith("the X display is gone")], "the line of the lost display")
        status, body = self.recorder.request("/getAppByMouse")
        check(status == 500 and b"the X display is gone" in body,
              f"/getAppByMouse without a display answered {status}: {body[:200]!r}")
        check(self.recorder.alive(), "the recorder ended with the display")
        entries = self.recorder.json("/getClicks")
        check(len(entries) == 1 and entries[0]["control"]["ctrlid"] == "press_button",
              "the recording did not survive the display")
        project = self.recorder.json("/getBot")["project"]
        check('"module":"WindowScope"' in project["commands"][0]["command"], "no bot after the display went")
        check(len(gone) == 1 and len([line for line in self.recorder.lines()
                                      if "X display" in line]) == 1, "not one line of the lost display")
        self.stop_recorder()

    # -- running -------------------------------------------------------------------

    def run(self):
        steps = [
            ("start-up sends the browser and serves the page", self.start),
            ("hovering the button captures its record", self.hover_button),
            ("the demo's points lie inside the widgets they name", self.demo_points),
            ("capture timings", self.measure_polls),
            ("an armed click is recorded and reaches the application", self.click_recorded),
            ("set text through the prompt", self.set_text),
            ("continuous recording ends with Escape", self.continuous_recording),
            ("select an item in the combo's open list", self.select_item),
            ("a click on an open menu's item records the item", self.menu_item_recorded),
            ("a context menu opened three times records its item each time", self.context_menu_three_times),
            ("a popup without an accessible: no element, not the one beneath", self.popup_without_accessible),
            ("a shown page, not the hidden one; a button named by its label", self.hidden_page_and_label_button),
            ("the window moved: the rectangle follows", self.window_moved),
            ("markObject focuses and outlines", self.mark_object),
            ("checkObject while the application runs", self.check_object_present),
            ("getBot of the recording", self.get_bot),
            ("selector health of every element, and of two unnamed entries", self.selector_health),
            ("a hung application holds up nothing", self.hung_application),
            ("checkObject after the application closed", self.check_object_after_close),
            ("the failure path keeps the previous record", self.failure_path),
            ("no typed text on the console, the recorder still runs", self.secrets_kept),
            ("a hang-up with the prompt open ends the recorder and the prompt", self.hang_up_with_the_prompt_open),
            ("the accessibility bus ends: capture says why, a press records nothing", self.bus_lost),
            ("the X server ends: the list and the bot stay, capture says why", self.display_lost),
        ]
        return run_steps(steps, self.figures, self.tell_failure, self.clean_up, figure_prefix="/getAppByMouse ")

    def tell_failure(self):
        if self.recorder:
            self.recorder.print_tail("recorder")

    def clean_up(self):
        if self.recorder:
            self.recorder.stop()
        if self.app:
            self.app.close()
        if self.window_manager:
            self.window_manager.terminate()
            self.window_manager.wait(timeout=10)
        for process in self.daemons:
            if process.poll() is None:
                process.terminate()
                process.wait(timeout=10)
        shutil.rmtree(self.root, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: e2e_test.py RECORDER GTK_TEST_APP [WINDOW_MANAGER]")
    sys.exit(Scenario(*sys.argv[1:]).run())
