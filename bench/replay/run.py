"""The replay benchmark for one application, on the private desktop that the calling
script has set up: records a task through the running recorder by real input (xdotool),
the way a user would, ends the application and starts it again (its window moved where a
window manager runs), replays the recording with /playEntry act=1, and compares the
application's end state, read from its own accessibility tree, with what the recording
says. Writes the figures of the application as JSON.

  run.py APP RECORDER OUT.json [--wm WINDOW_MANAGER]
  run.py report OUT.json TABLE.md PART.json...   (the table of all parts)"""

import importlib.util
import json
import os
import subprocess
import sys
import tempfile
import time
import traceback

here = os.path.dirname(os.path.abspath(__file__))
accuracy_dir = os.path.join(here, "..", "accuracy")
sys.path.insert(0, accuracy_dir)
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "support"))
from recorder_run import ok_json, request, stop_process  # noqa: E402

# The accuracy benchmark's recorder, application and tree reading, as they are.
_spec = importlib.util.spec_from_file_location("accuracy_run", os.path.join(accuracy_dir, "run.py"))
accuracy = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(accuracy)
import walk  # noqa: E402
from truth import lost_its_offset  # noqa: E402

from gi.repository import Atspi, GLib  # noqa: E402

TYPED_NAME = "Ada Lovelace"
TYPED_MAIL = "ada@example.org"
# The form page's task, the same in either browser.
FORM_STEPS = [
    dict(mode="/setText", find=("entry", "Name", 0), text=TYPED_NAME),
    dict(mode="/setText", find=("entry", "E-mail", 0), text=TYPED_MAIL),
    dict(mode="/selectItem", find=("combo box", "Size", 0), item="Large"),
    dict(mode="/setClick", find=("check box", "Gift wrap", 0)),
    dict(mode="/setClick", find=("push button", "Order", 0)),
]
FORM_EXPECT = [("frame", f"Ordered {TYPED_NAME} | {TYPED_MAIL} | Large | gift", 0, "titled", True)]

# A step: the capture mode, the element (its role, name and which of those in the
# application's tree order), and the text or item. `expect`: what the application's tree
# says once the task is done (the role, name and index of an element, and what to read).
APPS = {
    "gtk3": dict(
        accuracy="gtk3",
        steps=[
            dict(mode="/setText", find=("text", "", 2), text="typed by a replay"),
            dict(mode="/setClick", find=("check box", "checkbutton", 0)),
            dict(mode="/selectItem", find=("combo box", "Left", 0), item="Right"),
            dict(mode="/setClick", find=("toggle button", "togglebutton", 0)),
        ],
        expect=[("text", "", 2, "text", "typed by a replay"),
                ("combo box", "Right", 0, "exists", True)],
        toggled=[("check box", "checkbutton", 0), ("toggle button", "togglebutton", 0)],
    ),
    "writer": dict(
        accuracy="writer",
        # The menu bar and its menus are GTK's own: LibreOffice keeps its own menu bar
        # in the tree too, hidden under GTK's (and its widgets carry no toolkit attribute).
        steps=[
            dict(mode="/setClick", find=("menu", "View", 0), toolkit="gtk"),
            dict(mode="/setClick", find=("check menu item", "Status Bar", 0), toolkit="gtk"),
            dict(mode="/setClick", find=("toggle button", "Bold", 0)),
        ],
        expect=[],
        toggled=[("toggle button", "Bold", 0)],
        # The menu item shows or hides the status bar (LibreOffice keeps the choice
        # across the restart: the replay flips it again).
        flipped=[("status bar", None)],
    ),
    "qt5": dict(
        accuracy="qt5",
        steps=[
            dict(mode="/setClick", find=("menu item", "Help", 0)),
            dict(mode="/setClick", find=("menu item", "About", 0)),
            dict(mode="/setClick", find=("push button", "Close", 0)),
        ],
        expect=[("dialog", None, 0, "gone", True)],
        toggled=[],
    ),
    "firefox": dict(
        app=dict(title="Firefox ESR, a local form page", command=[
            "firefox-esr", "--new-instance", "--profile", "{tmp}", "--width", "1200", "--height", "1000",
            "file://" + os.path.join(here, "form.html")],
            match=("Firefox",), start_time=90, env={"GNOME_ACCESSIBILITY": "1", "MOZ_ENABLE_WAYLAND": "0"}),
        steps=FORM_STEPS,
        expect=FORM_EXPECT,
        toggled=[],
    ),
    "chromium": dict(
        accuracy="chromium",
        command_page=os.path.join(here, "form.html"),
        steps=FORM_STEPS,
        expect=FORM_EXPECT,
        toggled=[],
    ),
}


def log(*args):
    print("replay-check:", *args, file=sys.stderr, flush=True)


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], timeout=10, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True).stdout.split()


def find_all(app, role, name, limit=4000):
    """The showing accessibles of that role and name (None: any), in the tree's order."""
    found, pending, seen = [], [app], 0
    while pending and seen < limit:
        a = pending.pop(0)
        seen += 1
        try:
            r, n, states, count = a.get_role_name(), a.get_name() or "", a.get_state_set(), a.get_child_count()
        except GLib.Error:
            continue
        if r != "application" and not states.contains(Atspi.StateType.SHOWING):
            continue
        if r == role and (name is None or n == name):
            found.append(a)
        for i in range(min(count, 200)):
            try:
                child = a.get_child_at_index(i)
            except GLib.Error:
                child = None
            if child is not None:
                pending.append(child)
    return found


def extents_of(a):
    e = a.get_extents(Atspi.CoordType.SCREEN)
    return (e.x, e.y, e.width, e.height)


def placed(a):
    """Where the element shows on the screen, and its extents as the application gives
    them. A subtree that one toolkit embeds in another may count its extents from the
    wrong origin (LibreOffice's own widgets inside their GTK host, off by the height of
    the menu bar): its top lost its offset (the accuracy truth's rule) and moves
    where its parent is with all below it, as that truth does. Its parents skip
    the host's containers, so the shift is found going down from the window."""
    ancestors, node = [], a
    while node is not None and len(ancestors) < 64 and node.get_role_name() != "application":
        ancestors.append(node)
        node = node.get_parent()
    raw = extents_of(a)
    shift = {}
    if ancestors:
        top = ancestors[-1]
        pending, seen = [(top, (0, 0))], 0
        while pending and seen < 400:
            node, (dx, dy) = pending.pop(0)
            seen += 1
            x, y, w, h = extents_of(node)
            here = (x + dx, y + dy, w, h)
            if any(node == n for n in ancestors):
                shift[ancestors.index(node)] = (dx, dy)
            for i in range(min(node.get_child_count(), 100)):
                child = node.get_child_at_index(i)
                if child is None:
                    continue
                cx, cy, cw, ch = extents_of(child)
                cx, cy = cx + dx, cy + dy
                if cw > 0 and ch > 0 and lost_its_offset(here, (cx, cy, cw, ch)):
                    pending.append((child, (dx + here[0] - cx, dy + here[1] - cy)))
                elif cw > 0 and ch > 0 and -1 < cx - here[0] <= here[2] and -1 < cy - here[1] <= here[3]:
                    pending.append((child, (dx, dy)))
    dx, dy = shift[min(shift)] if shift else (0, 0)
    return (raw[0] + dx, raw[1] + dy, raw[2], raw[3]), raw


def centre_of(a, timeout=10):
    """The centre of the element's place and the rectangle texts a capture of it may
    give (where it shows, or as the application gives it). A page's field is in the tree
    before it is laid out, with the extents (-1, -1, -1, -1) until then."""
    deadline = time.monotonic() + timeout
    while True:
        (x, y, w, h), raw = placed(a)
        if (w > 0 and h > 0 and x >= 0 and y >= 0) or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    texts = {"({}, {}, {}, {})".format(r[0], r[1], r[0] + r[2], r[1] + r[3]) for r in ((x, y, w, h), raw)}
    return (x + w // 2, y + h // 2), texts


def checked(a):
    return a.get_state_set().contains(Atspi.StateType.CHECKED)


def text_of(a):
    try:
        t = a.get_text_iface()
        if t is not None:
            return t.get_text(0, t.get_character_count())
    except GLib.Error:
        pass
    return a.get_name() or ""


def twins(a):
    """Why a selector of `a` finds more than one element, as the application's own tree
    shows it: the nearest of it and its ancestors that has a sibling of the same role and
    name, with no accessible id or other attribute to tell them apart; None if none has."""
    node = a
    for _ in range(64):
        parent = node.get_parent() if node is not None else None
        if parent is None or node.get_role_name() in ("frame", "application"):
            return None
        role, name = node.get_role_name(), node.get_name() or ""
        same = []
        for i in range(min(parent.get_child_count(), 500)):
            child = parent.get_child_at_index(i)
            if child is not None and child.get_role_name() == role and (child.get_name() or "") == name:
                same.append(child)
        if len(same) > 1:
            marks = {(c.get_accessible_id() or "", tuple(sorted((c.get_attributes() or {}).items()))) for c in same}
            told = "" if len(marks) == 1 else ", though their ids or attributes differ"
            what = "it" if node is a else f"its {role} '{name}'"
            return (f"{what} is one of {len(same)} {role} '{name}' side by side in one "
                    f"{parent.get_role_name()}{told}")
        node = parent
    return None


class Run:
    def __init__(self, key, recorder_program, window_manager):
        self.key = key
        self.spec = APPS[key]
        self.app_spec = dict(self.spec["app"]) if "app" in self.spec else dict(accuracy.APPS[self.spec["accuracy"]])
        if "command_page" in self.spec:
            self.app_spec["command"] = self.app_spec["command"][:-1] + ["file://" + self.spec["command_page"]]
        self.tmp = tempfile.mkdtemp(prefix="replay-check.")
        self.env = dict(os.environ)
        self.recorder_program = recorder_program
        self.window_manager = window_manager
        self.result = dict(app=key, title=self.app_spec["title"],
                           window_manager=os.path.basename(window_manager) if window_manager else "none",
                           steps=len(self.spec["steps"]), recorded=0, found=0, done=0, end_state=False,
                           step_ms=[], reasons=[], note="")

    def accessible_app(self, timeout):
        match = self.app_spec["match"]
        names = (match,) if isinstance(match, str) else match
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for name, pid, app in walk.applications():
                if any(name.startswith(n) for n in names) and find_all(app, *self.spec["steps"][0]["find"][:2]):
                    return pid, app
            time.sleep(0.5)
        return None, None

    def target(self, app, find, toolkit=None):
        role, name, index = find
        found = find_all(app, role, name)
        if toolkit:
            found = [a for a in found if (a.get_attributes() or {}).get("toolkit") == toolkit]
        return found[index] if len(found) > index else None

    def start_app(self):
        self.app = accuracy.Application(self.app_spec, self.tmp, self.env)
        pid, app = self.accessible_app(self.app_spec.get("start_time", 30))
        if app is None:
            raise RuntimeError("the application did not show its controls")
        time.sleep(1.0)
        return pid, app

    def call(self, route, fields=None):
        status, body = request(self.recorder.port, route, fields or {}, timeout=30)
        if status != 200:
            raise RuntimeError(f"{route} answered {status}: {body[:200]!r}")
        return body

    def record(self, app):
        for number, step in enumerate(self.spec["steps"]):
            element = self.target(app, step["find"], step.get("toolkit"))
            if element is None:
                raise RuntimeError(f"step {number + 1}: no {step['find']} in the application")
            (x, y), wanted = centre_of(element)
            xdotool("mousemove", x, y)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                record = ok_json(self.recorder.port, "/getAppByMouse")
                if (record.get("control") or {}).get("rec") in wanted:
                    break
                time.sleep(0.1)
            else:
                self.result["reasons"].append(f"step {number + 1}: the capture under the pointer is not the element")
            before = len(ok_json(self.recorder.port, "/getClicks"))
            self.call(step["mode"])
            xdotool("click", 1)
            if step["mode"] == "/setText":
                deadline = time.monotonic() + 10
                prompt = []
                while not prompt and time.monotonic() < deadline:
                    prompt = xdotool("search", "--onlyvisible", "--name", "^SetValue$")
                    time.sleep(0.1)
                if not prompt:
                    raise RuntimeError(f"step {number + 1}: no text prompt")
                xdotool("windowactivate", "--sync", prompt[0])
                xdotool("windowfocus", "--sync", prompt[0])
                subprocess.run(["xdotool", "type", "--delay", "20", step["text"]], timeout=30)
                xdotool("key", "Return")
            deadline = time.monotonic() + 10
            while len(ok_json(self.recorder.port, "/getClicks")) <= before and time.monotonic() < deadline:
                time.sleep(0.1)
            entries = ok_json(self.recorder.port, "/getClicks")
            if len(entries) <= before:
                raise RuntimeError(f"step {number + 1}: nothing was recorded")
            if step["mode"] == "/selectItem":
                time.sleep(0.3)
                xdotool("key", "Escape")
                self.call("/itemName", {"position": "-1", "name": step["item"]})
            if step["mode"] == "/setText":
                deadline = time.monotonic() + 10
                while ok_json(self.recorder.port, "/getClicks")[-1].get("text") != step["text"]:
                    if time.monotonic() > deadline:
                        raise RuntimeError(f"step {number + 1}: the prompt's text did not reach the entry")
                    time.sleep(0.1)
            time.sleep(0.3)
        self.result["recorded"] = len(ok_json(self.recorder.port, "/getClicks"))

    def toggled_states(self, app):
        return [checked(self.target(app, f)) if self.target(app, f) else None for f in self.spec["toggled"]]

    def run(self):
        if self.window_manager:
            self.wm = subprocess.Popen([self.window_manager, "--sm-disable"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
            time.sleep(1.0)
        self.recorder = accuracy.Recorder(self.recorder_program, self.tmp, self.env)
        try:
            pid, app = self.start_app()
            before = self.toggled_states(app)
            self.record(app)
            after_recording = self.toggled_states(app)
            self.app.stop()
            time.sleep(1.0)
            pid, app = self.start_app()
            if self.window_manager:
                for window in xdotool("search", "--onlyvisible", "--pid", pid):
                    xdotool("windowmove", window, 60, 80)
                time.sleep(1.0)
            fresh = self.toggled_states(app)
            shown = [bool(find_all(app, role, name)) for role, name in self.spec.get("flipped", [])]
            for position in range(self.result["recorded"]):
                started = time.monotonic()
                reply = json.loads(self.call("/playEntry", {"position": str(position), "act": "1"}))
                self.result["step_ms"].append(1000 * (time.monotonic() - started))
                if reply["matches"] == 1 and reply["complete"]:
                    self.result["found"] += 1
                if reply["done"]:
                    self.result["done"] += 1
                else:
                    level = reply.get("level") or {}
                    why = reply["error"] or "not done"
                    if level and reply["matches"] != 1:
                        why += f" (level {level.get('index')}: {level.get('matches')} of "
                        why += f"{level.get('controlTypeName')} '{level.get('name')}')"
                    if reply["matches"] > 1 and position < len(self.spec["steps"]):
                        step = self.spec["steps"][position]
                        element = self.target(app, step["find"], step.get("toolkit"))
                        shape = twins(element) if element is not None else None
                        if shape:
                            why += f"; in the application {shape}"
                    self.result["reasons"].append(f"step {position + 1}: {why}")
                time.sleep(0.5)
            time.sleep(1.0)
            right = True
            for role, name, index, kind, wanted in self.spec["expect"]:
                element = self.target(app, (role, name, index)) if kind not in ("exists", "gone", "titled") else None
                if kind == "exists":
                    got = bool(find_all(app, role, name))
                elif kind == "gone":
                    got = not find_all(app, role, name)
                elif kind == "titled":
                    # The browser's frame bears the page's title before its own name.
                    frames = [c for c in (app.get_child_at_index(i) for i in range(app.get_child_count()))
                              if c is not None and c.get_role_name() == role]
                    titles = [c.get_name() or "" for c in frames]
                    got = any(t.startswith(name) for t in titles)
                    if not got:
                        name = f"{name}' (the frames: {titles!r})"
                else:
                    got = text_of(element) if element is not None else None
                if got != wanted:
                    right = False
                    self.result["reasons"].append(f"end state: {role} '{name}' #{index} {kind} is {got!r}")
            # A click toggles from the fresh state as it did from the state before recording.
            now = self.toggled_states(app)
            for f, b, a, s, n in zip(self.spec["toggled"], before, after_recording, fresh, now):
                if (b != a) != (s != n):
                    right = False
                    self.result["reasons"].append(f"end state: {f[0]} '{f[1]}' #{f[2]} checked {n}, fresh {s}")
            for (role, name), was in zip(self.spec.get("flipped", []), shown):
                if bool(find_all(app, role, name)) == was:
                    right = False
                    self.result["reasons"].append(f"end state: the {role} is {'still' if was else 'still not'} shown")
            # The task is done only where every step was.
            self.result["end_state"] = right and self.result["done"] == self.result["recorded"]
        except Exception as error:  # one line in the figures, the trace on stderr
            self.result["note"] = str(error)
            traceback.print_exc()
        finally:
            try:
                self.app.stop()
            except Exception:
                pass
            self.recorder.stop()
            if self.window_manager:
                stop_process(self.wm)
        return self.result


def report(out_json, out_md, parts):
    rows = [json.load(open(p)) for p in parts]
    with open(out_json, "w") as f:
        json.dump(rows, f, indent=1)
    lines = ["| application | window manager | steps | found | done | end state right | ms per step | reasons |",
             "|---|---|---|---|---|---|---|---|"]
    for r in rows:
        ms = sorted(r["step_ms"])
        median = f"{ms[len(ms) // 2]:.0f}" if ms else "-"
        reasons = "; ".join(r["reasons"] + ([r["note"]] if r["note"] else [])) or "-"
        lines.append(f"| {r['title']} | {r['window_manager']} | {r['recorded']}/{r['steps']} | {r['found']} | "
                     f"{r['done']} | {'yes' if r['end_state'] else 'no'} | {median} | {reasons} |")
    table = "\n".join(lines)
    print(table)
    if out_md:
        with open(out_md, "w") as f:
            f.write(table + "\n")


def main(argv):
    if argv[:1] == ["report"]:
        report(argv[1], argv[2], argv[3:])
        return 0
    key, recorder, out = argv[0], argv[1], argv[2]
    wm = argv[4] if len(argv) > 4 and argv[3] == "--wm" else None
    result = Run(key, recorder, wm).run()
    with open(out, "w") as f:
        json.dump(result, f)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
