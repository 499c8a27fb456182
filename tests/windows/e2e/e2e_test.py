"""recorder.exe end to end under Wine: the unmodified program beside the Win32 test
application, on the private X display and Wine prefix that scripts/test-windows made,
with the UI Automation stand-in registered there. xdotool is the user's hands.
Usage: e2e_test.py RECORDER_EXE TEST_APP_EXE

Steps depend on one another (the recording grows as the user works), so this is one
scenario of named steps; the first failing step ends it."""

import base64
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from recorder_run import (LoggedProcess, check, make_working_folder, ok, ok_json, png_size, poll, request,  # noqa: E402
                          run_steps, with_stand_in_browser)

TYPED = "hello wine"


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, timeout=10, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True).stdout.split()


def xdotool_search(name):
    done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], timeout=10,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return done.stdout.split()


def png_pixels(data):
    """The rows of an 8-bit, non-interlaced RGB or RGBA PNG as lists of (r, g, b)."""
    width, height = png_size(data)
    depth, colour, interlace = data[24], data[25], data[28]
    check(depth == 8 and colour in (2, 6) and interlace == 0, f"PNG of depth {depth}, colour type {colour}")
    channels = 3 if colour == 2 else 4
    idat, at = b"", 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            idat += data[at + 8:at + 8 + length]
        at += 12 + length
    raw, stride, rows, previous = zlib.decompress(idat), width * channels, [], bytearray(width * channels)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return rows


def centre(rect):
    return ((rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2)


def rect_text(rect):
    return "({}, {}, {}, {})".format(*rect)


class Process(LoggedProcess):
    """A Windows program under Wine, its standard output and error in files."""

    def __init__(self, program, workdir, env, name):
        super().__init__(["wine", program], workdir, env, name)


class Scenario:
    def __init__(self, recorder_program, app_program):
        self.root = tempfile.mkdtemp(prefix="recorder-wine-e2e.")
        self.workdir = os.path.join(self.root, "work")
        self.port = make_working_folder(self.workdir, "recorder under test")
        # Wine hands the browser's address to xdg-open: the stand-in notes it.
        self.opened = os.path.join(self.root, "opened")
        self.env = with_stand_in_browser(os.environ, self.opened)
        # The stand-in notes there each hang it waits out, with the time-out in force.
        self.standin_log = os.path.join(self.root, "standin.log")
        self.env["RECORDER_STANDIN_LOG"] = "Z:" + self.standin_log.replace("/", "\\")
        self.recorder_program = recorder_program
        self.app_program = app_program
        self.app = None
        self.core = None
        self.recorder = None
        self.places = {}
        self.figures = {}

    # -- the service ---------------------------------------------------------------

    def request(self, route, fields=None, timeout=15):
        return request(self.port, route, fields, timeout)

    def ok(self, route, fields=None):
        return ok(self.port, route, fields, timeout=15)

    def json(self, route, fields=None):
        return ok_json(self.port, route, fields, timeout=15)

    def entries(self, count):
        return poll(lambda: (lambda e: e if len(e) == count else None)(self.json("/getClicks")),
                    f"{count} recorded entries")

    def app_said(self, word):
        return sum(1 for line in self.app.lines() if line.split()[:1] == [word])

    # -- steps ---------------------------------------------------------------------

    def start(self):
        xdotool("mousemove", 1000, 900)
        self.app = Process(self.app_program, self.root, self.env, "app")
        poll(lambda: "mapped" in self.app.lines(), "the test application's window", timeout=30)
        for line in self.app.lines():
            words = line.split()
            if len(words) == 5:
                self.places[words[0]] = tuple(int(v) for v in words[1:])
            if words[:1] == ["frame"]:
                frame = words[1]
        # The frame's CoreWindow comes from another program, as a UWP application's does.
        core_program = os.path.join(self.root, "core_window_app.exe")
        shutil.copy(self.app_program, core_program)
        self.core = LoggedProcess(["wine", core_program, "--core-window", frame], self.root, self.env, "core window")
        poll(lambda: "mapped" in self.core.lines(), "the frame's core window", timeout=30)
        left, top, right, bottom = self.places["list"]
        self.places["list_blank"] = (left, bottom - 12, right, bottom - 4)  # below the items
        self.places["core"] = tuple(int(v) for v in next(l for l in self.core.lines() if l.startswith("core ")).split()[1:])
        self.recorder = Process(self.recorder_program, self.workdir, self.env, "recorder")
        address = poll(lambda: os.path.exists(self.opened) and open(self.opened).read().strip(),
                       "the browser to be sent to the page", timeout=30)
        check(re.fullmatch(rf"http://127\.0\.0\.1:{self.port}/?\?_=\S+", address), f"unexpected address {address!r}")
        page = poll(lambda: self.ok("/"), "the service to answer")
        check(b"recorder under test" in page, "/ did not serve web/main.html")

    def hover(self, place, name):
        xdotool("mousemove", *centre(self.places[place]))

        def captured():
            record = self.json("/getAppByMouse")
            control = record.get("control") or {}
            return record if control.get("name") == name or control.get("cls") == name else None

        return poll(captured, f"a record of {name}")

    def hover_button(self):
        record = self.hover("button", "Press me")
        control, app = record["control"], record["app"]
        check(control["cls"] == "Button" and control["ctrlid"] == "101", f"control {control['cls']} {control['ctrlid']}")
        check(control["rec"] == rect_text(self.places["button"]), f"rec {control['rec']}")
        width, height = png_size(base64.b64decode(control["capture"]))
        check((width, height) == (300, 72), f"thumbnail {width} x {height}")  # 140 x 34
        # The real button: mostly its light face, and the dark letters of its caption.
        pixels = [p for row in png_pixels(base64.b64decode(control["capture"])) for p in row]
        light = sum(1 for p in pixels if min(p) >= 200) / len(pixels)
        dark = sum(1 for p in pixels if max(p) <= 90) / len(pixels)
        check(light > 0.5 and dark > 0.01, f"the thumbnail is not the button's: {light:.0%} light, {dark:.0%} dark")
        check(os.path.exists(os.path.join(self.workdir, "a.png")), "no a.png scratch file")
        check(app["title"] == "Recorder test app" and app["class"] == "RecorderTestApp", f"app {app}")
        check(re.fullmatch(r"[A-Za-z]:\\.*win32_test_app\.exe", app["path"], re.I), f"executable {app['path']!r}")
        check(int(control["handle"]) > 0 and app["handle_"] > 0 and int(control["handle"]) != app["handle_"],
              "the button's handle is not its own")
        check([p["ctrltype"] for p in record["parent"]] == ["Button"], f"parent entries {record['parent']}")
        chain = []
        node = record["element"]
        while isinstance(node, dict):
            chain.append((node["controlTypeName"], node["name"]))
            node = node["children"]
        check(chain == [("Pane", "Desktop"), ("Window", "Recorder test app"), ("Button", "Press me")],
              f"selector chain {chain}")
        check(self.json("/getAppByMouse")["id"] == record["id"], "an unchanged element got a new record")

    def live_frame_lines(self):
        return [line.split()[1:] for line in self.app.lines() if line.startswith("liveframe ")]

    def live_frame_at(self, rect):
        """The recorder's live frame just outside `rect`, as the application sees it."""
        want = [str(v) for v in (rect[0] - 2, rect[1] - 2, rect[2] + 2, rect[3] + 2)]
        poll(lambda: (self.live_frame_lines() or [None])[-1] == want, f"the live frame around {rect}", timeout=5)

    def bare_window_image(self, frame_on):
        """a.png of the window's bare client area, captured right after the button was."""
        self.ok("/setLiveFrame", {"on": "1" if frame_on else "0"})
        self.hover("button", "Press me")
        if frame_on:
            self.live_frame_at(self.places["button"])
        left, top, right, bottom = self.places["list"]
        xdotool("mousemove", left + 60, bottom + 60)
        time.sleep(0.5)
        record = self.json("/getAppByMouse")
        check(record["control"].get("cls") == "RecorderTestApp", f"not the window: {record['control'].get('cls')!r}")
        with open(os.path.join(self.workdir, "a.png"), "rb") as f:
            return f.read()

    def live_frame(self):
        self.hover("button", "Press me")
        self.live_frame_at(self.places["button"])
        # On its ring the window below is found, and framed.
        left, top, right, bottom = self.places["button"]
        xdotool("mousemove", left - 1, (top + bottom) // 2)
        record = poll(lambda: (lambda r: r if (r.get("control") or {}).get("cls") == "RecorderTestApp" else None)(
            self.json("/getAppByMouse")), "the window under the frame's ring")
        check(record["control"]["name"] == "Recorder test app", f"on the ring: {record['control']}")
        without = self.bare_window_image(frame_on=False)
        with_frame = self.bare_window_image(frame_on=True)
        check(with_frame == without, "the window's a.png differs with the frame around its button")
        xdotool("mousemove", 1000, 900)
        self.request("/getAppByMouse")
        poll(lambda: self.live_frame_lines()[-1:] == [["gone"]], "the frame to go when the pointer left", timeout=5)

    def uwp_frame(self):
        # The frame's process is not the application: its CoreWindow's process is.
        xdotool("mousemove", *centre(self.places["core"]))
        record = poll(lambda: (lambda r: r if (r.get("control") or {}).get("cls") == "Windows.UI.Core.CoreWindow"
                               else None)(self.json("/getAppByMouse")), "a record of the core window")
        app = record["app"]
        check(app["path"].lower().endswith("core_window_app.exe") and app["app"].lower() == "core_window_app.exe",
              f"the frame's program: {app['app']!r} at {app['path']!r}")
        check(app["title"] == "Test frame" and app["class"] == "ApplicationFrameWindow", f"the window scope: {app}")

    @staticmethod
    def chain_of(record):
        chain, node = [], record["element"]
        while isinstance(node, dict):
            chain.append((node["controlTypeName"], node["name"]))
            node = node["children"]
        return chain

    def windowless_and_raw_only(self):
        # A list box's items have no window: the item is captured, its handle the list's.
        list_record = self.hover("list_blank", "ListBox")
        item = self.hover("item", "First")
        control = item["control"]
        check(control["cls"] == "" and control["handle"] == list_record["control"]["handle"],
              f"the item: {control['cls']!r}, handle {control['handle']} beside the list's {list_record['control']['handle']}")
        check(self.chain_of(item)[2:] == [("List", ""), ("ListItem", "First")], f"item chain {self.chain_of(item)}")
        check([p["ctrltype"] for p in item["parent"]] == ["List", "ListItem"], f"item parents {item['parent']}")
        # A pane that only the raw view shows stays in the chain.
        wrapped = self.hover("wrapped", "Wrapped")
        check(self.chain_of(wrapped)[2:] == [("Pane", ""), ("Button", "Wrapped")], f"wrapped chain {self.chain_of(wrapped)}")
        check([p["cls"] for p in wrapped["parent"]] == ["RecorderRawPane", "Button"], f"wrapped parents {wrapped['parent']}")

    def click_recorded(self):
        self.hover("button", "Press me")
        self.ok("/setClick")
        xdotool("click", 1)
        entries = self.entries(1)
        check(entries[0]["module"] == {"module": "Click", "module_name": "WindowsControl"},
              f"module {entries[0]['module']}")
        poll(lambda: self.app_said("clicked") == 1, "the application to get the click")
        xdotool("click", 1)  # armed once, used once
        poll(lambda: self.app_said("clicked") == 2, "the second click to arrive")
        time.sleep(0.3)
        check(len(self.json("/getClicks")) == 1, "a disarmed click was recorded")

    def set_text(self):
        self.hover("edit", "Edit")
        self.ok("/setText")
        xdotool("click", 1)
        windows = poll(lambda: xdotool_search("^SetValue$"), "the text prompt")
        # The open prompt holds up the hook's thread, yet pointer moves still arrive.
        xdotool("mousemove", *centre(self.places["list"]))
        poll(lambda: self.json("/getMouse") == dict(zip("xy", centre(self.places["list"]))),
             "/getMouse to follow the pointer while the prompt is open")
        xdotool("windowfocus", "--sync", windows[0])
        xdotool("type", "--delay", "30", TYPED)
        xdotool("key", "Return")
        entries = poll(lambda: (lambda e: e if len(e) == 2 and e[1]["text"] == TYPED else None)(
            self.json("/getClicks")), "the prompt's answer in the entry")
        check(entries[1]["module"]["module"] == "SetValue", f"module {entries[1]['module']}")
        check(entries[1]["control"]["cls"] == "Edit", "SetValue on another element")

    def get_text_and_select_item(self):
        self.hover("edit", "Edit")
        self.ok("/getText")
        xdotool("click", 1)
        self.entries(3)
        # The list's middle is on its third item, which has no window of its own.
        self.hover("list", "Third")
        self.ok("/selectItem")
        xdotool("click", 1)
        entries = self.entries(4)
        check([e["module"]["module"] for e in entries[2:]] == ["GetValue", "SelectItem"],
              f"actions {[e['module'] for e in entries[2:]]}")
        check(entries[3]["control"]["name"] == "Third", "SelectItem on another element")
        poll(lambda: self.app_said("selected"), "the list to take the click")

    def continuous_recording(self):
        self.ok("/setRecord")
        self.hover("button", "Press me")
        xdotool("click", 1)
        self.entries(5)
        self.hover("combo", "ComboBox")
        xdotool("click", 1)
        self.entries(6)
        xdotool("key", "Escape")  # also closes the combo's list
        time.sleep(0.5)
        self.hover("button", "Press me")
        clicks = self.app_said("clicked")
        xdotool("click", 1)
        poll(lambda: self.app_said("clicked") > clicks, "the click after Escape")
        time.sleep(0.3)
        entries = self.json("/getClicks")
        check(len(entries) == 6, f"{len(entries)} entries: Escape did not end the recording")
        check(entries[5]["control"]["cls"] == "ComboBox", "the combo click on another element")

    def focus_flags(self):
        return [line.strip().lower() for line in self.recorder.lines() if line.strip().lower() in ("true", "false")]

    def last_activated(self):
        activated = [line for line in self.app.lines() if line.startswith("activated ")]
        return activated[-1] if activated else None

    def mark_object(self):
        # Another window has the foreground first.
        xdotool("mousemove", *centre(self.places["other"]))
        xdotool("click", 1)
        poll(lambda: self.last_activated() == "activated other", "the other window to come to the front")
        xdotool("mousemove", 1000, 900)
        outlines = self.app_said("outline")
        started = time.monotonic()
        self.ok("/markObject", {"position": "0"})
        check(time.monotonic() - started >= 0.9, "no wait between the focus and the outline")
        check(any(line.strip().lower() == "true" for line in self.recorder.lines()), "no line with the focus result true")
        line = poll(lambda: self.app_said("outline") > outlines and
                    [l for l in self.app.lines() if l.startswith("outline ")][-1], "the outline", timeout=3)
        left, top, right, bottom = self.places["button"]
        check(line.split()[1:] == [str(v) for v in (left - 3, top - 3, right + 3, bottom + 3)],
              f"outline at {line}, the button at {self.places['button']}")
        check(self.last_activated() == "activated main", "the window did not come to the front")
        status, _ = self.request("/markObject", {"position": "9"})
        check(status == 500, f"/markObject at a bad position answered {status}")

    def check_object_present(self):
        for position in ("0", "-1", "1", "3"):
            check(self.ok("/checkObject", {"position": position}) == b"true",
                  f"/checkObject {position} is not true while the application runs")
        # The recorded button's selector finds it again through the raw view walker.
        health = self.json("/checkSelector", {"position": "0"})
        check(health["matches"] >= 1 and health["recorded"] and health["complete"], f"/checkSelector 0: {health}")

    def get_bot(self):
        project = self.json("/getBot")["project"]
        scope, block = project["commands"]
        check('"module":"WindowScope"' in scope["command"], "the first command is no window scope")
        check('\\"title\\": \\"Recorder test app\\"' in scope["command"], "window scope for another window")
        kinds = [re.search(r'"module":"(\w+)"', c["command"]).group(1) for c in block["children"]]
        check(kinds == ["Click", "SetValue", "GetValue", "SelectItem", "Click", "Click"], f"commands {kinds}")
        check(block["children"][1]["command"].endswith(f'","Text":"{TYPED}"}}'), "SetValue without the text")

    def combo_item_offered(self):
        # The combo box is named by nothing of its own; the item it shows is what the page offers.
        self.hover("combo", "ComboBox")
        xdotool("click", 1)  # no mode is armed: the list just opens
        time.sleep(0.3)
        xdotool("key", "Down", "Return")
        poll(lambda: any(line == "chose First" for line in self.app.lines()), "the combo box to choose First")
        count = len(self.json("/getClicks"))
        self.ok("/selectItem")
        xdotool("click", 1)
        entries = self.entries(count + 1)
        xdotool("key", "Escape")  # closes the list it opened
        check(entries[-1]["module"]["module"] == "SelectItem" and entries[-1]["control"]["cls"] == "ComboBox",
              f"entry {entries[-1]['module']} on {entries[-1]['control'].get('cls')}")
        check(entries[-1]["text"] == "", f"text {entries[-1]['text']!r}")
        item = self.json("/getItemName", {"position": "-1"})
        check(item == {"id": entries[-1]["id"], "name": "First"}, f"/getItemName: {item}")
        self.ok("/removeEvent", {"id": entries[-1]["id"]})
        check(len(self.json("/getClicks")) == count, "the combo box's entry was not removed")

    def list_item_offered(self):
        # A list box shows its selected item, through its Selection, not its name.
        said = poll(lambda: [line.split()[1] for line in self.app.lines() if line.split()[:1] == ["selected"]],
                    "the list box to have an item selected")
        count = len(self.json("/getClicks"))
        self.hover("list_blank", "ListBox")
        self.ok("/getText")
        xdotool("click", 1)
        entries = self.entries(count + 1)
        check(entries[-1]["control"]["cls"] == "ListBox", f"entry on {entries[-1]['control'].get('cls')}")
        said = [line.split()[1] for line in self.app.lines() if line.split()[:1] == ["selected"]] or said
        item = self.json("/getItemName", {"position": "-1"})
        expected = ["First", "Second", "Third"][int(said[-1])]
        check(item == {"id": entries[-1]["id"], "name": expected}, f"/getItemName: {item}, not {expected!r}")
        self.ok("/removeEvent", {"id": entries[-1]["id"]})
        check(len(self.json("/getClicks")) == count, "the list box's entry was not removed")

    def hangs(self):
        """The time-out in force at each hang that the stand-in waited out, in order."""
        if not os.path.exists(self.standin_log):
            return []
        with open(self.standin_log) as f:
            return [int(line.split()[1]) for line in f if line.startswith("hang ")]

    def hung_application(self):
        # A stopped application answers nothing: the service still answers, every call
        # bounded by the 2-second time-outs (UI Automation's default of 20 s would outlast
        # this client's 15), the element taken for gone, and all is well once it runs.
        # The stand-in's log says which bound held at each hang it waited out.
        xdotool("mousemove", 1000, 900)  # no poll asks the application before the checks
        self.app.process.send_signal(signal.SIGSTOP)
        try:
            started, waited = time.monotonic(), len(self.hangs())
            check(self.ok("/checkObject", {"position": "0"}) == b"false", "a hung application's element exists")
            self.figures["/checkObject of a hung application"] = f"{time.monotonic() - started:.2f} s"
            bounds = self.hangs()[waited:]
            check(bounds and max(bounds) <= 1000, f"the element check's reads waited {bounds} ms, beyond its 1 s")
            self.selector_search_over_hung_application()
            started = time.monotonic()
            status, _ = self.request("/getAppByMouse")
            self.figures["/getAppByMouse over a hung application"] = f"{time.monotonic() - started:.2f} s, status {status}"
            check(status in (200, 500), f"/getAppByMouse answered {status}")
            # Focusing asks the window's thread first and gives up on no answer: the
            # failed flag, no wait, no outline, and the service goes on answering.
            flags = self.focus_flags()
            started = time.monotonic()
            self.ok("/markObject", {"position": "0"})
            self.figures["/markObject of a hung application"] = f"{time.monotonic() - started:.2f} s"
            check(self.focus_flags()[len(flags):] == ["false"], "focusing the hung application did not fail")
            self.json("/getMouse")
            # The selector search meets the stopped application: an incomplete answer,
            # never an error or a wait for it.
            started = time.monotonic()
            health = self.json("/checkSelector", {"position": "0"})
            self.figures["/checkSelector over a hung application"] = f"{time.monotonic() - started:.2f} s"
            check(health["complete"] is False, f"/checkSelector over the stopped application: {health}")
            self.start_over_hung_application()
        finally:
            self.app.process.send_signal(signal.SIGCONT)
        poll(lambda: self.ok("/checkObject", {"position": "0"}) == b"true",
             "the element to exist again once the application runs")
        check(any("UIA_E_TIMEOUT" in line for line in self.recorder.lines()) or status == 500,
              "no time-out reported for the hung application")
        # The pointer's cool-down of the application ends on its own time.
        xdotool("mousemove", *centre(self.places["button"]))
        poll(lambda: self.request("/getAppByMouse")[0] == 200, "the capture over the application once it cooled down",
             timeout=40)
        self.hover("button", "Press me")

    def selector_search_over_hung_application(self):
        # The first of its windows that the search meets times out in full and starts the
        # application's cool-down; its other windows get the short bound.
        started, waited = time.monotonic(), len(self.hangs())
        health = self.json("/checkSelector", {"position": "0"})
        check(health["complete"] is False, f"the check was complete: {health}, waits {self.hangs()[waited:]} ms")
        self.figures["/checkSelector over a hung application, first"] = f"{time.monotonic() - started:.2f} s"
        bounds = self.hangs()[waited:]
        check(len(bounds) >= 2 and bounds[0] == 2000 and set(bounds[1:]) == {250},
              f"the selector search's waits: {bounds} ms")
        # Polls over it answer at once until that cool-down ends; the one that asks again
        # times out and starts a longer one. During it, polls ask nothing, and a search
        # gives every window of the application the short bound.
        xdotool("mousemove", *centre(self.places["button"]))
        waited = len(self.hangs())
        poll(lambda: self.request("/getAppByMouse")[0] == 500 and len(self.hangs()) > waited,
             "a poll over the application once its cool-down ended", timeout=15, interval=0.2)
        waited = len(self.hangs())
        for _ in range(2):
            polled, body = self.request("/getAppByMouse")
            check(polled == 500 and b"the application does not answer" in body,
                  f"/getAppByMouse over the cooling application: {polled} {body[:120]!r}")
        check(self.hangs()[waited:] == [], f"the polls over the cooling application waited {self.hangs()[waited:]}")
        started, waited = time.monotonic(), len(self.hangs())
        check(self.json("/checkSelector", {"position": "0"})["complete"] is False, "the second check was complete")
        self.figures["/checkSelector over a hung application, cooling down"] = f"{time.monotonic() - started:.2f} s"
        bounds = self.hangs()[waited:]
        check(bounds and set(bounds) == {250}, f"the second selector search's waits: {bounds} ms")

    def start_over_hung_application(self):
        # A second recorder started with the pointer on the stopped application: its
        # first capture times out, and it starts all the same with the empty record.
        xdotool("mousemove", *centre(self.places["button"]))
        workdir = os.path.join(self.root, "second")
        port = make_working_folder(workdir, "second recorder")
        env = with_stand_in_browser(os.environ, workdir + ".opened")
        second_log = workdir + ".standin.log"
        env["RECORDER_STANDIN_LOG"] = "Z:" + second_log.replace("/", "\\")
        second = Process(self.recorder_program, workdir, env, "second recorder")
        try:
            poll(lambda: ok(port, "/", timeout=15), "the second recorder's service", timeout=30)
            check(any(line.startswith("eeror ") and "UIA_E_TIMEOUT" in line for line in second.lines()),
                  "no time-out said for the first capture")
            # Its time-outs are set before that capture: UI Automation's default is 20 s.
            with open(second_log) as f:
                bounds = [int(line.split()[1]) for line in f if line.startswith("hang ")]
            check(bounds and max(bounds) <= 2000, f"the first capture waited with a bound of {bounds} ms")
            check(ok_json(port, "/getClicks", timeout=15) == [], "the second recorder's list")
        finally:
            if not second.alive():
                second.print_tail("second recorder")
            second.stop()
        xdotool("mousemove", 1000, 900)

    def check_object_after_close(self):
        self.app.stop()
        poll(lambda: self.ok("/checkObject", {"position": "0"}) == b"false",
             "/checkObject to turn false after the application closed")
        check(self.ok("/checkObject", {"position": "-1"}) == b"false", "the last entry's element still exists")
        health = poll(lambda: (lambda h: h if h["matches"] == 0 else None)(self.json("/checkSelector", {"position": "0"})),
                      "/checkSelector to find nothing after the application closed")
        check(not health["recorded"] and (health["level"] or {}).get("index") == 1,
              f"the closed application's entry: {health}")

    def secrets_kept(self):
        check(self.recorder.alive(), "the recorder ended")
        output = "\n".join(self.recorder.lines()) + self.recorder.errors()
        check(TYPED not in output, "the typed text reached the console")

    def terminated_and_started_again(self):
        # Ended by TerminateProcess (taskkill /F), a recorder started again in its folder
        # brings back the list it answered, byte for byte, and says so.
        before = self.ok("/getClicks")
        count = before.count(b'"module": {"module": ')
        check(count > 0, "no entries to bring back")
        subprocess.run(["wine", "taskkill", "/F", "/IM", os.path.basename(self.recorder_program)], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        poll(lambda: not self.recorder.alive(), "the recorder to end on TerminateProcess", timeout=30)
        self.recorder = Process(self.recorder_program, self.workdir, self.env, "recorder again")
        poll(lambda: self.request("/getClicks")[0] == 200, "the recorder started again to answer", timeout=30)
        check(self.ok("/getClicks") == before, "the list after TerminateProcess and a start differs")
        check(f"recording.journal: {count} entries restored" in self.recorder.lines(),
              f"no line of the entries restored: {self.recorder.lines()[-5:]}")
        check(self.ok("/checkObject", {"position": "0"}) == b"false", "a brought-back entry's element exists")

    # -- running -------------------------------------------------------------------

    def run(self):
        steps = [
            ("start-up sends the browser and serves the page", self.start),
            ("hovering the button captures its record with a thumbnail", self.hover_button),
            ("the live frame around the hovered button, never in its neighbour's image", self.live_frame),
            ("a UWP-shaped frame names its CoreWindow's program", self.uwp_frame),
            ("windowless items and raw-only panes are captured", self.windowless_and_raw_only),
            ("an armed click is recorded and reaches the application", self.click_recorded),
            ("set text through the prompt, answered by typed keys", self.set_text),
            ("get text and select item", self.get_text_and_select_item),
            ("continuous recording ends with Escape", self.continuous_recording),
            ("markObject focuses and outlines", self.mark_object),
            ("checkObject while the application runs", self.check_object_present),
            ("getBot of the recording", self.get_bot),
            ("a select-item entry on a combo box reads the item it shows", self.combo_item_offered),
            ("an entry on a list box reads its selected item", self.list_item_offered),
            ("a hung application holds up nothing", self.hung_application),
            ("checkObject after the application closed", self.check_object_after_close),
            ("no typed text on the console, the recorder still runs", self.secrets_kept),
            ("ended by TerminateProcess, the list comes back at the next start", self.terminated_and_started_again),
        ]
        return run_steps(steps, self.figures, self.tell_failure, self.clean_up)

    def tell_failure(self):
        if self.recorder:
            self.recorder.print_tail("recorder")
            print("--- application stdout")
            print("\n".join(self.app.lines()[-30:]))

    def clean_up(self):
        if self.recorder:
            self.recorder.stop()
        if self.app:
            self.app.stop()
        if self.core:
            self.core.stop()
        shutil.rmtree(self.root, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: e2e_test.py RECORDER_EXE TEST_APP_EXE")
    sys.exit(Scenario(*map(os.path.abspath, sys.argv[1:])).run())
