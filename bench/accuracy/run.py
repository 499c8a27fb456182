"""The accuracy benchmark for one application, on the private desktop that the calling
script has set up: starts the application and the recorder, points at every visible
control and at the items of open menus, and compares each /getAppByMouse reply with the
application's own accessibility tree. Writes the figures of the application as JSON.

  run.py APP RECORDER OUT.json [--wm WINDOW_MANAGER]
  run.py report OUT.json TABLE.md PART.json...   (the table of all parts)"""

import http.client
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "support"))
from recorder_run import make_working_folder, stop_process, stop_process_group, with_stand_in_browser  # noqa: E402

# The cap keeps one application within about a minute and a half: the controls are
# sampled evenly over the tree's order when there are more.
MAX_CONTROLS = 150
MAX_MENU_ITEMS = 6       # per open menu
MAX_MENUS = 12           # of the menu bar
SETTLE = 0.1             # after the pointer moved, before the first poll (as the page polls)
APP_TIME_LIMIT = 240     # seconds of probing per application

APPS = {
    "gtk3": dict(title="GTK 3 widget factory", command=["gtk3-widget-factory"],
                 match="gtk3-widget-factory", context="editable"),
    # GTK 4 draws through OpenGL by default, which a virtual desktop without a graphics
    # card does in software: the application's main loop, which also answers every
    # accessibility call, then spends most of its time drawing. Cairo draws as a real
    # desktop's graphics card would let it: quickly.
    "gtk4": dict(title="GTK 4 widget factory", command=["gtk4-widget-factory"],
                 match="gtk4-widget-factory", coords="window", shown="visible", start_time=90,
                 env={"GSK_RENDERER": os.environ.get("ACCURACY_GSK_RENDERER", "cairo")}),
    "calculator": dict(title="gnome-calculator (GTK 4), its mode popover", command=["gnome-calculator"],
                       match="gnome-calculator", coords="window", shown="visible", start_time=90,
                       popups=[("mode popover", 1, "push button", ("Basic",))],
                       env={"GSK_RENDERER": os.environ.get("ACCURACY_GSK_RENDERER", "cairo")}),
    # Qt 6 gives its top-level dialog the role of a filler.
    "qt6": dict(title="qt6ct (Qt 6), a combo box's list", command=["qt6ct"], match="qt6ct",
                top_roles=("frame", "window", "dialog", "filler"),
                popups=[("combo box list", 1, "combo box", ("Fusion",))],
                env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}),
    "qt5": dict(title="Qt 5 text editor (FeatherPad)", command=["featherpad"],
                match="FeatherPad", menubar=True, context="editable",
                env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}),
    "writer": dict(title="LibreOffice Writer", command=[
        "soffice", "--writer", "--norestore", "--nologo", "--nolockcheck",
        "-env:UserInstallation=file://{tmp}/office"],
        match=("soffice", "LibreOffice"), menubar=True, context="document",
        env={"SAL_USE_VCLPLUGIN": "gtk3"}, start_time=90),
    "mousepad": dict(title="Mousepad (GTK 3), its text's context menu twice", command=["mousepad"],
                     match="mousepad", context="editable", context_times=2),
    "calc": dict(title="LibreOffice Calc", command=[
        "soffice", "--calc", "--norestore", "--nologo", "--nolockcheck",
        "-env:UserInstallation=file://{tmp}/office"],
        match=("soffice", "LibreOffice"), menubar=True, context="document", own_query=True,
        env={"SAL_USE_VCLPLUGIN": "gtk3"}, start_time=90),
    # Debian's OpenJDK leaves the bridge off: the jar and the property turn it on. The
    # bridge places a menu's items from its title's origin, higher than drawn: the truth
    # takes them where they highlight (drawn_menus).
    "swing": dict(title="A Swing window of ours (Java accessibility bridge)", command=[
        "java", "-Djavax.accessibility.assistive_technologies=org.GNOME.Accessibility.AtkWrapper",
        "-cp", "/usr/share/java/java-atk-wrapper.jar", "{here}/SwingForm.java"],
        match="Swing form", menubar=True, start_time=60, drawn_menus=True,
        menu_kinds={"More": "menu-bar menu in a window of its own"}),
    # A new profile opens the Accounts dialog instead of the buddy list, which its Close
    # button brings. The buddy list's first width leaves the last item of its menu bar
    # out of sight, though the tree says it shows.
    "pidgin": dict(title="Pidgin (GTK 2 with its accessibility bridge)", command=["pidgin", "--config={tmp}/pidgin"],
                   match="Pidgin", menubar=True, env={"GTK_MODULES": "gail:atk-bridge"},
                   shown="visible", dismiss=("Accounts", "Close"), size=(400, 500)),
    # Its popups close when the X input focus leaves the window, which on a server without
    # a window manager follows the pointer: the script gives the focus to the window
    # before each one. Each popup opens from the element of that role and name.
    "firefox": dict(title="Firefox ESR, a local form page", command=[
        "firefox-esr", "--no-remote", "--new-instance", "--profile", "{tmp}/firefox",
        "--width", "1200", "--height", "1000", "file://{here}/forms.html"],
        match="Firefox", within="document web", start_time=60, profile="firefox", popup_items=30, own_query=True,
        popups=[("select list", 1, "combo box", ("Size",)),
                ("context menu", 3, "document web", None),
                ("application menu", 1, "push button", ("Firefox", "Open application menu")),
                ("tabs panel", 1, "push button", ("List all tabs",))]),
    "chromium": dict(title="Chromium, a local form page", command=[
        "chromium", "--no-sandbox", "--no-first-run", "--no-default-browser-check",
        "--force-renderer-accessibility", "--disable-gpu", "--user-data-dir={tmp}/chromium",
        "--window-position=0,0", "--window-size=1200,1000", "file://{here}/forms.html"],
        match=("Chromium", "chromium"), within="document web", start_time=60),
}


def log(*args):
    print("accuracy:", *args, file=sys.stderr, flush=True)


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=10,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def percentile(values, fraction):
    if not values:
        return None
    ordered = sorted(values)
    return ordered[max(0, math.ceil(fraction * len(ordered)) - 1)]


class Recorder:
    """The real program in a scratch folder of its own, with a stand-in browser."""

    def __init__(self, program, root, env):
        self.workdir = os.path.join(root, "recorder")
        self.port = make_working_folder(self.workdir, "recorder")
        opened = os.path.join(root, "opened")
        env = with_stand_in_browser(env, opened)
        self.log_path = os.path.join(root, "recorder.log")
        self.out = open(self.log_path, "wb")
        self.process = subprocess.Popen([program], cwd=self.workdir, env=env, stdout=self.out,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while not os.path.exists(opened):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the recorder did not start")
            time.sleep(0.1)

    def get(self, route):
        """(seconds, parsed reply or None)"""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=15)
        started = time.monotonic()
        try:
            connection.request("GET", route)
            reply = connection.getresponse()
            body = reply.read()
            took = time.monotonic() - started
            if reply.status != 200:
                return took, None
            return took, json.loads(body)
        except (OSError, http.client.HTTPException, ValueError):
            return time.monotonic() - started, None
        finally:
            connection.close()

    def log_size(self):
        self.out.flush()
        return os.path.getsize(self.log_path)

    def said_since(self, offset):
        with open(self.log_path, "rb") as f:
            f.seek(offset)
            return f.read().decode("utf-8", "replace")

    def stop(self):
        stop_process(self.process)
        self.out.close()


# Preferences that keep a new profile's first-run pages and questions away.
FIREFOX_PREFS = """user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.tabs.warnOnClose", false);
"""


def prepare_profile(kind, tmp):
    if kind == "firefox":
        os.makedirs(os.path.join(tmp, "firefox"), exist_ok=True)
        with open(os.path.join(tmp, "firefox", "user.js"), "w") as f:
            f.write(FIREFOX_PREFS)


class Application:
    """The application in a process group of its own, ended whole by its id."""

    def __init__(self, spec, tmp, env):
        if spec.get("profile"):
            prepare_profile(spec["profile"], tmp)
        command = [part.format(tmp=tmp, here=here) for part in spec["command"]]
        env = dict(env, **spec.get("env", {}))
        self.log = open(os.path.join(tmp, "app.log"), "wb")
        self.process = subprocess.Popen(command, env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, start_new_session=True)

    def stop(self):
        stop_process_group(self.process)
        self.log.close()


class Bench:
    def __init__(self, key, recorder_program, window_manager=None):
        import truth
        import walk
        self.truth, self.walk = truth, walk
        self.key = key
        self.spec = APPS[key]
        self.tmp = tempfile.mkdtemp(prefix="accuracy.")
        self.env = dict(os.environ)
        self.recorder_program = recorder_program
        self.window_manager = window_manager
        self.wm_process = None
        self.walker = walk.Walker(self.spec.get("coords", "screen"), self.spec.get("shown", "showing"))
        self.shown_popups = walk.ShownPopups()
        self.x = walk.XSide()
        g = self.x.root.get_geometry()
        self.screen = (g.width, g.height)
        self.result = dict(app=key, title=self.spec["title"],
                           window_manager=os.path.basename(window_manager) if window_manager else "none",
                           controls=0, right=0, container=0, other=0, none=0, window_right=0,
                           menu_items=0, menu_right=0, new_ms=[], unchanged_ms=[], wrong=[],
                           window_wrong=[], menu_wrong=[], popups={}, note="")

    # -- the application's tree --------------------------------------------------------

    def accessible_app(self):
        match = self.spec["match"]
        names = (match,) if isinstance(match, str) else match
        for name, pid, app in self.walk.applications():
            if any(name.startswith(n) for n in names):
                return pid, app
        return None, None

    def frame(self, tree):
        roles = self.spec.get("top_roles", ("frame", "window", "dialog"))
        frames = [c for c in tree.children if c.role in roles and c.shown and c.rect]
        return max(frames, key=lambda c: self.truth.area(c.rect)) if frames else None

    def x_window_of(self, pid, frame):
        """The client window of the frame: the application's viewable window whose size is
        the frame's, else its largest."""
        mine = [w for w in self.x.clients() if self.x.pid(w) == pid]
        if not mine:
            return None
        sized = [w for w in mine if frame is not None and frame.rect
                 and self.x.rect(w)[2:] == frame.rect[2:]]
        return (sized or sorted(mine, key=lambda w: self.truth.area(self.x.rect(w))))[-1]

    def frame_size(self, app):
        self.walker.origin = (0, 0)
        try:
            for i in range(app.get_child_count()):
                child = app.get_child_at_index(i)
                if child is not None and child.get_role_name() in self.spec.get("top_roles", ("frame", "window", "dialog")):
                    rect = self.walker.extents(child)
                    if rect:
                        return rect[2:]
        except self.walk.GLib.Error:
            pass
        return None

    def read_tree(self):
        """(the application's tree, its frame, the frame's X window)"""
        pid, app = self.accessible_app()
        if app is None:
            return None, None, None
        if self.walker.coords == "window":
            # Window extents count from the X window's origin: find it first.
            window = self.x_window_of(pid, None)
            frame_size = self.frame_size(app)
            if window is None or frame_size is None:
                return None, None, None
            self.walker.origin = self.truth.window_origin(self.x.rect(window), frame_size)
            tree = self.truth.settle_embedded(self.walker.node(app))
            # Its popups count from windows of their own.
            popups = [self.x.rect(w) for w in self.x.clients() if self.x.pid(w) == pid and w.id != window.id]
            tree = self.truth.settle_popups(tree, [r for r in popups if r])
            return tree, self.frame(tree) if tree else None, window
        tree = self.truth.settle_embedded(self.walker.node(app))
        frame = self.frame(tree) if tree else None
        return tree, frame, self.x_window_of(pid, frame)

    def dismiss_dialog(self):
        """Clicks the named button of the named dialog that the application opens first."""
        title, button = self.spec["dismiss"]
        deadline = time.monotonic() + self.spec.get("start_time", 30)
        while time.monotonic() < deadline:
            tree, _, _ = self.read_tree()
            dialogs = [c for c in (tree.children if tree else ()) if c.role == "dialog" and c.name == title and c.shown]
            buttons = [n for d in dialogs for n in d.walk() if n.role == "push button" and n.name == button
                       and n.shown and n.rect and not self.truth.empty(n.rect)]
            if buttons:
                xdotool("mousemove", *self.truth.centre(buttons[0].rect))
                xdotool("click", 1)
                time.sleep(1.0)
                return
            time.sleep(1.0)
        raise RuntimeError(f"{self.spec['title']}: no dialog {title!r} came up")

    def wait_for_frame(self):
        deadline = time.monotonic() + self.spec.get("start_time", 30)
        last_count = -1
        while time.monotonic() < deadline:
            tree, frame, window = self.read_tree()
            if frame is not None and window is not None:
                count = sum(1 for _ in frame.walk())
                if count == last_count and count > 5:
                    return tree, frame, window
                last_count = count
            time.sleep(1.0)
        raise RuntimeError(f"{self.spec['title']}: no window with an accessible frame came up")

    # -- probing ----------------------------------------------------------------------

    def poll_at(self, point, before_poll=None):
        xdotool("mousemove", *point)
        time.sleep(SETTLE)
        if before_poll:
            before_poll()
        said = self.recorder.log_size()
        took, record = self.recorder.get("/getAppByMouse")
        # A capture that found no element keeps the previous record: the eeror line says so.
        self.refused = "eeror no element under the pointer" in self.recorder.said_since(said)
        self.result["new_ms"].append(1000 * took)
        for _ in range(2):
            took2, again = self.recorder.get("/getAppByMouse")
            if record and again and again.get("id") == record.get("id"):
                self.result["unchanged_ms"].append(1000 * took2)
        return record

    def refresh(self, node):
        """The element's extents read again once the pointer rests on it: some grow under
        the pointer (GTK's overlay scroll bars), and the answer is judged against what
        shows then. Not an element that settle_embedded moved: its toolkit may have
        come to count from the right origin meanwhile (LibreOffice does, after start)."""
        if node.ref is None or node.rect is None or node.moved != (0, 0):
            return
        rect = self.walker.extents(node.ref)
        if rect is not None:
            node.rect = (rect[0] + node.moved[0], rect[1] + node.moved[1], rect[2], rect[3])

    @staticmethod
    def describe(node):
        return dict(role=node.role, name=node.name, rect=node.rect) if node else None

    def probe_control(self, point, expected, frame, window_expectation):
        before = []

        def read_before():
            self.refresh(expected)
            before.append(expected.rect)

        record = self.poll_at(point, read_before)
        self.refresh(expected)
        control = (record or {}).get("control") or {}
        kind = self.truth.judge(expected, control, before[0] if before else None)
        self.result["controls"] += 1
        self.result[kind] += 1
        if kind != "right" and len(self.result["wrong"]) < 40:
            self.result["wrong"].append(dict(kind=kind, point=point, expected=self.describe(expected),
                                             got=dict(name=control.get("name"), rec=control.get("rec"),
                                                      ctrltype=(record or {}).get("parent", [{}])[-1].get("ctrltype")
                                                      if (record or {}).get("parent") else None)))
        app = (record or {}).get("app") or {}
        got = dict(title=app.get("title"), cls=app.get("class"), handle=app.get("handle_"))
        if got == window_expectation:
            self.result["window_right"] += 1
        elif len(self.result["window_wrong"]) < 10:
            self.result["window_wrong"].append(dict(point=point, expected=window_expectation, got=got))

    def window_expectation(self, frame, window):
        title = frame.name or self.x.name(window) or ""
        return dict(title=title, cls=self.x.wm_class(window), handle=window.id)

    def probe_controls(self, tree, frame, window):
        within = self.spec.get("within")
        roots = [n for n in frame.walk() if n.role == within] if within else [frame]
        targets = [t for r in roots for t in self.truth.probe_targets(r, self.screen)]
        seen, chosen = set(), []
        for target in targets:
            point = self.truth.centre(target.rect)
            expected = self.truth.expected_at(frame, *point)
            if expected is not None and expected.manages and expected.ref is not None \
                    and self.walker.child_at(expected, *point) is not None:
                expected = self.truth.expected_at(frame, *point)
            if expected is None or id(expected) in seen:
                continue
            seen.add(id(expected))
            chosen.append((point, expected))
        if len(chosen) > MAX_CONTROLS:
            step = len(chosen) / MAX_CONTROLS
            chosen = [chosen[int(i * step)] for i in range(MAX_CONTROLS)]
        log(f"{self.key}: {len(chosen)} controls to point at")
        expectation = self.window_expectation(frame, window)
        for point, expected in chosen:
            if time.monotonic() > self.deadline:
                self.result["note"] += "time limit reached while pointing at controls; "
                break
            self.probe_control(point, expected, frame, expectation)

    def open_popup(self):
        """The open menu after a click: a showing menu with showing items."""
        tree, _, _ = self.read_tree()
        if tree is None:
            return None
        def has_items(node):
            return any(c.role in self.truth.MENU_ITEM_ROLES and c.shown and c.rect for c in node.children)

        found = None
        for node in tree.walk():
            if node.role in ("menu", "popup menu") and node.shown and node.rect and has_items(node):
                found = node
        if found is None:
            # One that its application files under no element, known by its event only.
            pid, _ = self.accessible_app()
            for source in self.shown_popups.showing(pid) if pid else []:
                node = self.walker.node(source)
                if node is not None and node.rect and has_items(node):
                    return node
        return found

    def wait_for_popup(self):
        for _ in range(10):
            time.sleep(0.3)
            popup = self.open_popup()
            if popup is not None:
                return popup
        return None

    def probe_menu(self, label, point, button, kind=None, title=None):
        """Opens a menu with a click at the point and probes its items."""
        xdotool("mousemove", *point)
        xdotool("click", button)
        popup = self.wait_for_popup()
        row = self.result["popups"].setdefault(kind or label, dict(items=0, right=0, refused=0, wrong=0))
        if popup is None:
            self.result["note"] += f"{label}: no open menu in the accessibility tree; "
            return
        items = [c for c in popup.children if c.role in self.truth.MENU_ITEM_ROLES and c.shown and c.rect
                 and 0 <= self.truth.centre(c.rect)[1] < self.screen[1]]
        if self.spec.get("drawn_menus") and title is not None:
            shift = self.drawn_shift(title, items)
            if shift is None:
                self.result["note"] += f"{label}: its items were not found where they are drawn; "
                return
            self.truth.move_subtree(popup, *shift)
        self.probe_popup_items(label, row, popup, items[:MAX_MENU_ITEMS])

    def drawn_shift(self, title, items):
        """How far a menu-bar menu's items are drawn from where the accessibility tree puts
        them: the topmost item that highlights under the pointer, below the title, is the
        first item. None when no highlight fills an item's size."""
        if not items:
            return None
        first = min(items, key=lambda n: (n.rect[1], n.rect[0]))

        def region_at(x, y):
            left, top = max(0, x - 200), max(0, y - 200)
            return (left, top, min(self.screen[0], x + 200) - left, min(self.screen[1], y + 200) - top)

        # A few tries: a menu that another one just gave its place to may still be drawing.
        for _ in range(3):
            x, y = self.truth.centre(title.rect)
            xdotool("mousemove", x, y)
            y = title.rect[1] + title.rect[3] + 8
            region = region_at(x, y)
            # The pointer on the title: no item highlighted, once the menu is drawn whole.
            resting = self.x.picture(region)
            for _ in range(10):
                time.sleep(0.2)
                again = self.x.picture(region)
                if again == resting:
                    break
                resting = again
            band = None
            while True:
                xdotool("mousemove", x, y)
                time.sleep(0.4)
                got = self.truth.changed_box(resting, self.x.picture(region), region)
                # Only an item of the same size right above the last one: in the title's
                # column, so that no other title of the bar is pointed at.
                if got is None or (band is not None and (got[2:] != band[2:] or got[1] >= band[1])):
                    break
                band = got
                y = band[1] - 4
                if not self.truth.covers(region, x, y):
                    break
            if band is not None and band[2:] == first.rect[2:]:
                return band[0] - first.rect[0], band[1] - first.rect[1]
        return None

    def probe_popup_items(self, label, row, popup, items):
        """Points at each item of an open popup and counts the replies in its row."""
        for item in items:
            point = self.truth.centre(item.rect)
            expected = self.truth.expected_at(popup, *point)
            if expected is None:
                continue
            record = self.poll_at(point)
            self.refresh(expected)
            control = (record or {}).get("control") or {}
            kind = "refused" if self.refused else self.truth.judge(expected, control)
            self.result["menu_items"] += 1
            row["items"] += 1
            row["right" if kind == "right" else "refused" if kind == "refused" else "wrong"] += 1
            if kind == "right":
                self.result["menu_right"] += 1
            elif len(self.result["menu_wrong"]) < 20:
                self.result["menu_wrong"].append(dict(menu=label, kind=kind, expected=self.describe(expected),
                                                      got=dict(name=control.get("name"), rec=control.get("rec"))))

    def close_menus(self):
        for _ in range(3):
            xdotool("key", "Escape")
            time.sleep(0.15)
        time.sleep(0.3)

    def probe_menus(self, frame):
        if self.spec.get("menubar"):
            # Not a menu bar of no height that only says it shows (LibreOffice keeps one).
            bars = [n for n in frame.walk() if n.role == "menu bar" and n.shown and n.rect
                    and not self.truth.empty(n.rect)]
            # Not an item of the bar that opens no menu (Pidgin's status item).
            titles = [c for bar in bars for c in bar.children if c.shown and c.rect
                      and not (c.role in self.truth.MENU_ITEM_ROLES and not c.children)][:MAX_MENUS]
            for title in titles:
                if time.monotonic() > self.deadline:
                    return
                kind = self.spec.get("menu_kinds", {}).get(title.name, "menu-bar menus")
                self.probe_menu(title.name or title.role, self.truth.centre(title.rect), 1, kind, title)
                self.close_menus()
        context = self.spec.get("context")
        if context and time.monotonic() < self.deadline:
            _, frame, _ = self.read_tree()
            if frame is None:
                self.result["note"] += "the window was gone before its context menu; "
                return
            if context == "editable":
                targets = [n for n in frame.walk() if n.editable and n.shown and n.rect]
            else:
                targets = [n for n in frame.walk() if n.role.startswith("document") and n.shown and n.rect]
            if not targets:
                self.result["note"] += "no element for a context menu; "
                return
            for opening in range(self.spec.get("context_times", 1)):
                kind = "context menu" if opening == 0 else f"context menu, opening {opening + 1}"
                self.probe_menu(kind, self.truth.centre(targets[0].rect), 3, kind)
                self.close_menus()

    def probe_popups(self, window):
        """The popups that open from an element of a role and name: each taken from the X
        window that shows after the click, its element the one that the window draws
        (truth.popup_node), every item that shows in the window probed."""
        for kind, button, role, names in self.spec.get("popups", ()):
            if time.monotonic() > self.deadline:
                self.result["note"] += f"time limit reached before the {kind}; "
                return
            row = self.result["popups"].setdefault(kind, dict(items=0, right=0, refused=0, wrong=0))
            _, frame, _ = self.read_tree()
            openers = [n for n in (frame.walk() if frame else ()) if n.role == role and n.shown and n.rect
                       and not self.truth.empty(n.rect) and (names is None or n.name in names)]
            if not openers:
                self.result["note"] += f"{kind}: nothing opens it; "
                continue
            before = self.x.popups()
            # The X input focus on the window: else the pointer takes it along (a server
            # without a window manager) and the popup closes at the first move.
            xdotool("windowfocus", "--sync", window.id)
            xdotool("mousemove", *self.truth.centre(openers[0].rect))
            xdotool("click", button)
            popup = None
            for _ in range(10):
                time.sleep(0.3)
                shown = {w: r for w, r in self.x.popups().items() if before.get(w) != r}
                tree, _, _ = self.read_tree()
                for rect in sorted(shown.values(), key=self.truth.area, reverse=True):
                    popup = self.truth.popup_node(tree, rect) if tree else None
                    if popup is not None:
                        break
                if popup is not None:
                    break
            if popup is None:
                self.result["note"] += f"{kind}: no popup window with an element of its own; "
                self.close_menus()
                continue
            items = [t for t in self.truth.probe_targets(popup, self.screen)
                     if self.truth.covers(popup.rect, *self.truth.centre(t.rect))]
            self.probe_popup_items(kind, row, popup, items[:self.spec.get("popup_items", MAX_MENU_ITEMS)])
            self.close_menus()

    def own_query_ms(self, frame, times=20):
        """The median of the application's own point query at the frame's centre."""
        x, y = self.truth.centre(frame.rect)
        took = []
        for _ in range(times):
            started = time.monotonic()
            try:
                frame.ref.get_accessible_at_point(x, y, self.walk.Atspi.CoordType.SCREEN)
            except self.walk.GLib.Error:
                pass
            took.append(1000 * (time.monotonic() - started))
        return sorted(took)[len(took) // 2]

    # -- the run ------------------------------------------------------------------------

    def run(self):
        started = time.monotonic()
        xdotool("mousemove", self.screen[0] - 5, self.screen[1] - 5)
        app = recorder = None
        try:
            if self.window_manager:
                self.wm_process = subprocess.Popen([self.window_manager, "--sm-disable"], env=self.env,
                                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                                   stdin=subprocess.DEVNULL)
                time.sleep(1.0)
            app = Application(self.spec, self.tmp, self.env)
            if self.spec.get("dismiss"):
                self.dismiss_dialog()
            tree, frame, window = self.wait_for_frame()
            if self.spec.get("size"):
                xdotool("windowsize", "--sync", window.id, *self.spec["size"])
                time.sleep(1.0)
                tree, frame, window = self.wait_for_frame()
            if self.window_manager:
                # Away from the corner, so that window and screen coordinates differ.
                xdotool("windowmove", "--sync", window.id, 60, 40)
                time.sleep(1.0)
                tree, frame, window = self.wait_for_frame()
            log(f"{self.key}: window {frame.name or self.x.name(window)!r} at {self.x.rect(window)}")
            if self.spec.get("own_query"):
                self.result["own_query_before_ms"] = self.own_query_ms(frame)
            self.recorder = recorder = Recorder(self.recorder_program, self.tmp, self.env)
            self.deadline = time.monotonic() + APP_TIME_LIMIT
            self.probe_controls(tree, frame, window)
            self.probe_menus(frame)
            self.probe_popups(window)
            if self.spec.get("own_query"):
                # After a session of our polls with menus open, the application answers its
                # own point query as fast as before (nothing of ours left it busy).
                recorder.stop()
                recorder = None
                time.sleep(1.0)
                self.result["own_query_after_ms"] = self.own_query_ms(frame)
        except Exception as error:  # noqa: BLE001 - any fault ends this application's part, with its figures so far
            self.result["note"] += f"failed: {error}; "
            log(f"{self.key}: {error}")
            traceback.print_exc()
        finally:
            if recorder:
                recorder.stop()
            if app:
                app.stop()
            if self.wm_process:
                self.wm_process.terminate()
                self.wm_process.wait(timeout=10)
            self.x.close()
            shutil.rmtree(self.tmp, ignore_errors=True)
        r = self.result
        for kind in ("new", "unchanged"):
            values = r.pop(f"{kind}_ms")
            r[f"{kind}_p50_ms"] = percentile(values, 0.5)
            r[f"{kind}_p95_ms"] = percentile(values, 0.95)
            r[f"{kind}_polls"] = len(values)
        r["seconds"] = round(time.monotonic() - started, 1)
        return r


def fmt_ms(value):
    return "–" if value is None else f"{value:.0f}" if value >= 10 else f"{value:.1f}"


def report(out_json, out_md, parts):
    results = []
    for part in parts:
        with open(part) as f:
            results.append(json.load(f))
    cores = os.cpu_count()
    header = ("| application | window manager | controls | right | wrong: container | wrong: other element "
              "| wrong: no element | window right | open-menu items right | new element p50 / p95 ms "
              "| unchanged poll p50 / p95 ms |")
    lines = [header, "|" + "---|" * (header.count("|") - 1)]
    for r in results:
        share = f" ({100 * r['right'] / r['controls']:.0f} %)" if r["controls"] else ""
        menus = f"{r['menu_right']} of {r['menu_items']}" if r["menu_items"] else "–"
        lines.append(f"| {r['title']} | {r['window_manager']} | {r['controls']} | {r['right']}{share} | "
                     f"{r['container']} | {r['other']} | {r['none']} | {r['window_right']} | {menus} | "
                     f"{fmt_ms(r['new_p50_ms'])} / {fmt_ms(r['new_p95_ms'])} | "
                     f"{fmt_ms(r['unchanged_p50_ms'])} / {fmt_ms(r['unchanged_p95_ms'])} |")
    popup_header = "| application | window manager | popup | items | right | refused with a reason | wrong |"
    popup_lines = [popup_header, "|" + "---|" * (popup_header.count("|") - 1)]
    for r in results:
        for kind, row in r.get("popups", {}).items():
            share = f" ({100 * row['right'] / row['items']:.0f} %)" if row["items"] else ""
            popup_lines.append(f"| {r['title']} | {r['window_manager']} | {kind} | {row['items']} | "
                               f"{row['right']}{share} | {row['refused']} | {row['wrong']} |")
    for r in results:
        if "own_query_before_ms" in r:
            popup_lines.append("")
            popup_lines.append(f"- {r['title']} ({r['window_manager']}): its own point query, median of 20: "
                               f"{fmt_ms(r['own_query_before_ms'])} ms before our polls, "
                               f"{fmt_ms(r.get('own_query_after_ms'))} ms after")
    notes = [f"- {r['title']} ({r['window_manager']}): {r['note'].strip('; ')}" for r in results if r["note"]]
    text = "\n".join(lines + [""] + popup_lines + ([""] + notes if notes else []))
    print(text)
    os.makedirs(os.path.dirname(out_json) or ".", exist_ok=True)
    with open(out_json, "w") as f:
        json.dump(dict(cores=cores, when=time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime()),
                       applications=results), f, indent=1)
    if out_md:
        with open(out_md, "w") as f:
            f.write(f"# Accuracy, {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, {cores} cores\n\n")
            f.write(text + "\n\n## The first wrong answers of each application\n\n")
            for r in results:
                f.write(f"### {r['title']} ({r['window_manager']})\n\n")
                for w in r["wrong"][:8]:
                    f.write(f"- {w['kind']} at {tuple(w['point'])}: expected {w['expected']}, got {w['got']}\n")
                for w in r["window_wrong"][:2]:
                    f.write(f"- window at {tuple(w['point'])}: expected {w['expected']}, got {w['got']}\n")
                for w in r["menu_wrong"][:4]:
                    f.write(f"- menu {w['menu']}, {w['kind']}: expected {w['expected']}, got {w['got']}\n")
                f.write("\n")
            f.write(f"All of them: {os.path.abspath(out_json)}.\n")


def main(argv):
    if len(argv) >= 3 and argv[0] == "report":
        report(argv[1], argv[2], argv[3:])
        return 0
    if len(argv) < 3 or argv[0] not in APPS:
        print(__doc__, file=sys.stderr)
        return 2
    key, recorder, out = argv[:3]
    wm = argv[4] if len(argv) > 4 and argv[3] == "--wm" else None
    result = Bench(key, recorder, wm).run()
    with open(out, "w") as f:
        json.dump(result, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
