#!/usr/bin/env python3
"""The recorder with its journal, ended with SIGKILL after each kind of change and started
again in the same folder: the list is what /getClicks answered after the last change,
byte for byte. A journal whose last record was cut short (a copy truncated inside it)
gives the list before that change. A full disk (a small tmpfs in a mount namespace of
the test's own, as root): entries keep coming, the journal on disk stays readable, and
once there is room it catches up.

Usage: journal_crash_test.py JOURNAL_PROBE"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from recorder_run import StepFailed, check, make_working_folder, ok, ok_json, poll, request  # noqa: E402

PROBE = os.path.abspath(sys.argv[1])
ANSWER = "typed in the prompt"
# The names of the sample scene's elements.
NAMES = {"button": "OK", "edit": "Field", "pane": "Body", "window": "Editor"}


class Probe:
    def __init__(self, workdir, port, logdir=None):
        self.workdir, self.port = workdir, port
        self.out_path = os.path.join(logdir or workdir, "probe.out")
        with open(self.out_path, "wb") as out, open(os.path.join(logdir or workdir, "probe.err"), "wb") as err:
            self.process = subprocess.Popen([PROBE], cwd=workdir, stdin=subprocess.PIPE, stdout=out, stderr=err)
        poll(self.answers, "the recorder to answer")

    def answers(self):
        try:
            return request(self.port, "/getMouse", timeout=1)[0] == 200
        except OSError:
            return False

    def lines(self):
        with open(self.out_path, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()

    def say(self, line):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def clicks(self):
        return ok(self.port, "/getClicks")

    def record(self, mode, at):
        count = len(json.loads(self.clicks()))
        self.say("point " + at)
        poll(lambda: json.loads(ok(self.port, "/getAppByMouse")).get("control", {}).get("name") == NAMES[at],
             "a capture of the " + at)
        ok(self.port, mode)
        self.say("press")
        poll(lambda: len(json.loads(self.clicks())) == count + 1, "the recorded press")
        if mode == "/setText":
            poll(lambda: json.loads(self.clicks())[-1]["text"] == ANSWER, "the prompt's answer in the entry")

    def call(self, route, fields=None):
        return ok(self.port, route, fields or {})

    def kill(self):
        self.process.kill()
        self.process.wait()
        self.process.stdin.close()


def folder(root, name):
    work = os.path.join(root, name)
    port = make_working_folder(work, "journal test")
    return work, port


def entry_id(probe, position):
    return json.loads(probe.clicks())[position]["id"]


# Four entries, two of one capture, and an edit that can be undone.
def record_sample(probe):
    probe.record("/setClick", "button")
    probe.record("/setClick", "button")
    probe.record("/setText", "edit")
    probe.record("/getText", "pane")
    probe.call("/itemName", {"position": "0", "name": "first"})


CHANGES = [
    ("a click", lambda p: p.record("/setRecord", "window")),
    ("a set-text entry and its answer", lambda p: p.record("/setText", "edit")),
    ("a select-item entry", lambda p: p.record("/selectItem", "button")),
    ("/changeText", lambda p: p.call("/changeText", {"position": "2", "text": ANSWER, "newText": "changed"})),
    ("/itemName", lambda p: p.call("/itemName", {"position": "-1", "name": "Item"})),
    ("/removeEvent", lambda p: p.call("/removeEvent", {"id": entry_id(p, 2)})),
    ("/trash", lambda p: p.call("/trash")),
    ("/moveEvent", lambda p: p.call("/moveEvent", {"position": "0", "to": "-1"})),
    ("/moveEvent of a capture", lambda p: p.call("/moveEvent", {"position": "1", "to": "3", "group": "1"})),
    ("/undo", lambda p: check(json.loads(p.call("/undo"))["done"], "nothing was undone")),
    ("/redo", lambda p: (p.call("/undo"), check(json.loads(p.call("/redo"))["done"], "nothing was redone"))),
]


def crash_table(root):
    for name, change in CHANGES:
        work, port = folder(root, "kill " + name.replace("/", ""))
        probe = Probe(work, port)
        try:
            record_sample(probe)
            before = probe.clicks()
            change(probe)
            after = probe.clicks()
            check(after != before or name == "/redo", f"{name} changed nothing")
        finally:
            probe.kill()
        journal = os.path.join(work, "recording.journal")
        check(os.stat(journal).st_mode & 0o777 == 0o600, f"{name}: the journal is not private")
        again = Probe(work, port)
        try:
            check(again.clicks() == after, f"{name}: the list after the restart differs")
            count = len(json.loads(after))
            check(f"recording.journal: {count} entr{'y' if count == 1 else 'ies'} restored" in again.lines(),
                  f"{name}: no line of the entries restored: {again.lines()}")
            # The history came back: the change (or the last edit) can be undone, an undo redone.
            back = "/redo" if name == "/undo" else "/undo"
            check(json.loads(again.call(back))["done"], f"{name}: nothing to {back[1:]} after the restart")
        finally:
            again.kill()
        print(f"ok: killed after {name}")


def torn_tail(root):
    """The journal of a recorder that was ended in the middle of a write: copies of it
    cut inside the last record."""
    for name, change in [("a press", lambda p: p.record("/setClick", "window")),
                         ("a move", lambda p: p.call("/moveEvent", {"position": "0", "to": "2", "group": "1"}))]:
        work, port = folder(root, "torn " + name)
        probe = Probe(work, port)
        try:
            record_sample(probe)
            before = probe.clicks()
            start = os.path.getsize(os.path.join(work, "recording.journal"))
            change(probe)
        finally:
            probe.kill()
        with open(os.path.join(work, "recording.journal"), "rb") as f:
            whole = f.read()
        end = len(whole)
        for cut in sorted({start + 1, start + 10, (start + end) // 2, end - 1}):
            copy, copy_port = folder(root, f"torn {name} {cut}")
            with open(os.path.join(copy, "recording.journal"), "wb") as f:
                f.write(whole[:cut])
            again = Probe(copy, copy_port)
            try:
                check(again.clicks() == before, f"{name} cut at {cut}: not the list before it")
                count = len(json.loads(before))
                line = f"recording.journal: a damaged tail from byte {start} on was dropped; {count} entries restored"
                check(line in again.lines(), f"{name} cut at {cut}: {again.lines()}")
            finally:
                again.kill()
        print(f"ok: the journal cut inside {name}")


def full_disk(work, outside):
    """Runs inside a mount namespace with a small tmpfs at `work`."""
    port = make_working_folder(work, "journal test")
    # The console's lines go outside: the full disk would swallow them.
    probe = Probe(work, port, outside)
    try:
        probe.record("/setClick", "button")
        probe.record("/setText", "edit")
        on_disk = probe.clicks()
        filler = os.path.join(work, "filler")
        with open(filler, "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\0" * 4096)
                    f.flush()
            except OSError:
                pass
        # The element captured before (a new capture's a.png would not fit either). The
        # list after each change: the journal may still take a record or two into the
        # room its last page has left.
        lists = [on_disk]
        for _ in range(3):
            probe.record("/setClick", "edit")
            lists.append(probe.clicks())
        probe.call("/trash")
        lists.append(probe.clicks())
        probe.call("/undo")
        in_memory = probe.clicks()
        check(len(json.loads(in_memory)) == 5, "entries were lost on the full disk")
        said = [line for line in probe.lines() if line.startswith("recording.journal cannot be written")]
        check(len(said) == 1 and "No space left on device" in said[0], f"the full disk's line: {said}")
        # What lies on the disk meanwhile reads whole: the list after one of the changes.
        copy = os.path.join(outside, "copy")
        copy_port = make_working_folder(copy, "journal test")
        shutil.copy(os.path.join(work, "recording.journal"), copy)
        look = Probe(copy, copy_port)
        try:
            check(look.clicks() in lists, "the journal on the full disk reads as no list the recorder had")
            check(not [line for line in look.lines() if "damaged" in line], f"a damaged journal: {look.lines()}")
        finally:
            look.kill()
        os.remove(filler)
        poll(lambda: "recording.journal is written again" in probe.lines(), "the journal to catch up", timeout=10)
    finally:
        probe.kill()
    again = Probe(work, port, outside)
    try:
        check(again.clicks() == in_memory, "the list after the catch-up and a restart differs")
        check(json.loads(again.call("/redo"))["done"], "the clear cannot be redone after the restart")
    finally:
        again.kill()
    print("ok: a full disk")


def main():
    if len(sys.argv) == 5 and sys.argv[2] == "--full-disk":
        try:
            full_disk(sys.argv[3], sys.argv[4])
        except Exception as failure:  # noqa: BLE001 (any failure is the step's, told apart from a missing namespace)
            print(f"FAIL the full disk: {failure}")
            return 3
        return 0
    root = tempfile.mkdtemp(prefix="journal-test-")
    failed = False
    try:
        for step in (crash_table, torn_tail):
            try:
                step(root)
            except StepFailed as failure:
                print(f"FAIL {step.__name__}: {failure}")
                failed = True
        if os.geteuid() == 0:
            tmpfs = os.path.join(root, "tmpfs")
            os.mkdir(tmpfs)
            script = ('{ mount --make-rprivate / && mount -t tmpfs -o size=256k tmpfs "$1"; } || exit 77; '
                      'exec /usr/bin/python3 "$2" "$3" --full-disk "$1" "$4"')
            code = subprocess.call(["unshare", "-m", "sh", "-c", script, "sh", tmpfs, os.path.abspath(__file__),
                                    PROBE, root])
            # 3: the step failed; anything else but 0: no mount namespace with a tmpfs here.
            if code == 3:
                failed = True
            elif code != 0:
                print(f"skipped: no mount namespace with a tmpfs of its own here ({code})")
        else:
            print("skipped: the full disk needs root for a tmpfs of its own")
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    sys.exit(main())
