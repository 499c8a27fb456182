"""The Debian package end to end: made by CPack from this build tree; its control data,
files, desktop entry and manual pages checked; its dependencies resolved by apt; then
unpacked with dpkg -x into a folder of its own and started through its wrapper on the
private desktop (desktop_env.sh, which the calling script has sourced). The page is
served, a capture answers, and nothing is written outside the user's folder.
PACKAGE_TEST_DEB takes that package instead of making one; with PACKAGE_TEST_INSTALL=1 it
is installed with apt (on a machine or root that may change: scripts/test-on) and run
from /usr instead of unpacked.
Usage: package_test.py CPACK_CONFIG GTK_TEST_APP"""

import configparser
import glob
import gzip
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from recorder_run import StepFailed as Failed, check, free_port, poll, with_stand_in_browser  # noqa: E402
from recorder_run import request as get  # noqa: E402

NAME = "desktop-action-recorder"
WAYLAND_WORDS = "only applications that run through XWayland can be recorded"


INSTALL = os.environ.get("PACKAGE_TEST_INSTALL") == "1"

# The waits of a package's first start are longer than a test program's.
PACKAGE_WAIT = 15.0


def run(*args, **kwargs):
    return subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=120, **kwargs)


def tree(folder):
    """Every path below `folder` with its kind, size and modification time."""
    found = {}
    for dirpath, dirnames, filenames in os.walk(folder):
        for name in dirnames + filenames:
            path = os.path.join(dirpath, name)
            st = os.lstat(path)
            found[os.path.relpath(path, folder)] = (st.st_mode, st.st_size, st.st_mtime_ns)
    return found


class PackageTest:
    def __init__(self, cpack_config, app_program):
        self.cpack_config = cpack_config
        self.app_program = app_program
        self.root = tempfile.mkdtemp(prefix="recorder-package.")
        self.unpacked = os.path.join(self.root, "unpacked")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        self.opened = os.path.join(self.root, "opened")
        self.env = dict(with_stand_in_browser(os.environ, self.opened), HOME=self.home)
        self.env.pop("XDG_DATA_HOME", None)
        self.processes = []

    def wrapper(self):
        return os.path.join(self.unpacked, "usr", "bin", NAME)

    def share(self, *parts):
        return os.path.join(self.unpacked, "usr", "share", *parts)

    # -- steps ---------------------------------------------------------------------

    def build(self):
        if os.environ.get("PACKAGE_TEST_DEB"):
            self.deb = os.path.abspath(os.environ["PACKAGE_TEST_DEB"])
            return
        out = os.path.join(self.root, "cpack")
        done = run("cpack", "--config", self.cpack_config, "-B", out)
        check(done.returncode == 0, f"cpack failed: {done.stdout[-2000:]}{done.stderr[-2000:]}")
        debs = glob.glob(os.path.join(out, "*.deb"))
        check(len(debs) == 1, f"cpack made {debs}")
        self.deb = debs[0]

    def control(self):
        fields = {}
        for field in ("Package", "Version", "Architecture", "Depends", "Description"):
            fields[field] = run("dpkg-deb", "-f", self.deb, field).stdout.strip()
        check(fields["Package"] == NAME, f"package {fields['Package']!r}")
        check(re.fullmatch(r"\d+\.\d+\.\d+", fields["Version"]), f"version {fields['Version']!r}")
        self.version = fields["Version"]
        check(fields["Architecture"] == run("dpkg", "--print-architecture").stdout.strip(),
              f"architecture {fields['Architecture']!r}")
        depends = {d.split()[0] for d in fields["Depends"].split(",")}
        for needed in ("zenity", "xdg-utils", "at-spi2-core", "libatspi2.0-0", "libx11-6", "libxi6", "libc6"):
            # Debian 13 renamed libraries of the 64-bit time transition (libatspi2.0-0t64).
            check(needed in depends or needed + "t64" in depends,
                  f"{needed} is not among the dependencies {sorted(depends)}")
        listing = run("dpkg-deb", "-c", self.deb).stdout.splitlines()
        files = {line.split()[-1].rstrip("/") for line in listing}
        for path in ("./usr/bin/recorder", f"./usr/bin/{NAME}", f"./usr/share/{NAME}/web/main.html",
                     f"./usr/share/applications/{NAME}.desktop", "./usr/share/man/man1/recorder.1.gz",
                     f"./usr/share/man/man1/{NAME}.1.gz"):
            check(path in files, f"{path} is not in the package")
        outside = sorted(p for p in files if p != "." and not p.startswith("./usr"))
        check(not outside, f"files outside /usr: {outside}")

    def resolves(self):
        done = run("apt-get", "install", "--simulate", "-q", self.deb)
        check(done.returncode == 0, f"apt-get install --simulate failed: {done.stdout[-1500:]}{done.stderr[-1500:]}")
        check(f"Inst {NAME} " in done.stdout or "is already the newest version" in done.stdout,
              f"apt would not install the package: {done.stdout[-1500:]}")

    def unpack(self):
        if INSTALL:
            self.unpacked = "/"
            done = run("apt-get", "install", "-y", "-q", self.deb)
            check(done.returncode == 0, f"apt-get install failed: {done.stdout[-1500:]}{done.stderr[-1500:]}")
            return
        done = run("dpkg", "-x", self.deb, self.unpacked)
        check(done.returncode == 0, f"dpkg -x failed: {done.stderr}")

    def package_tree(self):
        """What the recorder must leave as it is: the unpacked package, or the installed one's files."""
        if INSTALL:
            return {path: tree(path) for path in (self.share(NAME), os.path.join("/usr", "bin"))}
        return tree(self.unpacked)

    def entry_and_manuals(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(self.share("applications", f"{NAME}.desktop"))
        section = entry["Desktop Entry"]
        check(section.get("Type") == "Application" and section.get("Terminal") == "true",
              f"desktop entry {dict(section)}")
        done = run("desktop-file-validate", self.share("applications", f"{NAME}.desktop"))
        check(done.returncode == 0 and not re.search(r"\b(error|warning)\b", done.stdout + done.stderr),
              f"desktop-file-validate: {done.stdout}{done.stderr}")
        program = os.path.join(self.unpacked, "usr", "bin", section.get("Exec", "").split()[0])
        check(os.access(program, os.X_OK) and program == self.wrapper(), f"Exec names {program}")
        for page in ("recorder", NAME):
            with gzip.open(self.share("man", "man1", f"{page}.1.gz"), "rb") as f:
                text = f.read()
            done = subprocess.run(["groff", "-man", "-ww", "-z", "-Tutf8"], input=text, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=30)
            check(done.returncode == 0 and not done.stderr, f"{page}.1: {done.stderr[:500]!r}")

    def wrapper_runs(self):
        """--version through the wrapper, with the user's folder found each way."""
        own = os.path.join(self.root, "data-own", NAME)
        os.makedirs(os.path.join(own, "web"))
        with open(os.path.join(own, "web", "main.html"), "w") as f:
            f.write("the user's own page")
        default = os.path.join(self.home, ".local", "share", NAME)
        cases = [
            ("HOME only", {}, default),
            ("a relative XDG_DATA_HOME is ignored", {"XDG_DATA_HOME": "relative"}, default),
            ("the user's own web folder is kept", {"XDG_DATA_HOME": os.path.dirname(own)}, own),
            ("no HOME", {"HOME": None}, None),
        ]
        for name, change, folder in cases:
            env = dict(self.env)
            for key, value in change.items():
                if value is None:
                    env.pop(key, None)
                else:
                    env[key] = value
            done = run(self.wrapper(), "--version", env=env, cwd=self.root)
            if folder is None:
                check(done.returncode == 1 and "HOME" in done.stderr and not done.stdout,
                      f"{name}: status {done.returncode}, {done.stderr!r}")
                continue
            check(done.returncode == 0 and done.stdout == f"recorder {self.version}\n" and not done.stderr,
                  f"{name}: status {done.returncode}, {done.stdout!r} {done.stderr!r}")
            check(os.path.isdir(folder), f"{name}: no folder {folder}")
            web = os.path.join(folder, "web")
            if folder == own:
                check(not os.path.islink(web) and os.path.isfile(os.path.join(web, "main.html")),
                      f"{name}: the user's web folder was replaced")
            else:
                check(os.path.islink(web) and os.path.realpath(web) == os.path.realpath(self.share(NAME, "web")),
                      f"{name}: web links to {os.path.realpath(web)}")
                check(os.stat(folder).st_mode & 0o077 == 0, f"{name}: {folder} is open to others")
        check(not os.path.exists(os.path.join(self.root, "relative")), "a relative data folder was made")

    def folder_rules(self):
        """The data folder is private whatever the wrapper found there; another user's is refused."""
        base = os.path.join(self.root, "rules")
        cases = [
            # name, mode the folder has beforehand (None: absent), owner beforehand, exits 0
            ("made anew", None, None, True),
            ("left open to all", 0o755, None, True),
            ("writable by all", 0o777, None, True),
            ("already private", 0o700, None, True),
            ("another user's", 0o755, 65534, False),
        ]
        for n, (name, mode, owner, ok) in enumerate(cases):
            data = os.path.join(base, str(n))
            folder = os.path.join(data, NAME)
            os.makedirs(data)
            if mode is not None:
                os.mkdir(folder)
                os.chmod(folder, mode)
                if owner is not None:
                    os.chown(folder, owner, owner)
            done = run(self.wrapper(), "--version", env=dict(self.env, XDG_DATA_HOME=data), cwd=self.root)
            if ok:
                check(done.returncode == 0 and not done.stderr, f"{name}: status {done.returncode}, {done.stderr!r}")
                check(os.stat(folder).st_mode & 0o777 == 0o700, f"{name}: mode {os.stat(folder).st_mode & 0o777:o}")
            else:
                check(done.returncode == 1 and "another user" in done.stderr and not done.stdout,
                      f"{name}: status {done.returncode}, {done.stderr!r}")
                check(os.stat(folder).st_mode & 0o777 == mode and not os.path.exists(os.path.join(folder, "web")),
                      f"{name}: the folder was changed")

    def serves_and_captures(self):
        data = os.path.join(self.root, "data")
        folder = os.path.join(data, NAME)
        os.makedirs(folder)
        port = free_port()
        with open(os.path.join(folder, "record.ini"), "w") as f:
            f.write(f"[RECORDER]\nport = {port}\n")
        app_out = os.path.join(self.root, "app.out")
        with open(app_out, "wb") as out:
            app = subprocess.Popen([self.app_program], env=self.env, stdout=out, stderr=subprocess.DEVNULL,
                                   stdin=subprocess.DEVNULL)
        self.processes.append(app)
        poll(lambda: "mapped" in open(app_out).read().split(), "the test application's window", PACKAGE_WAIT)
        windows = poll(lambda: run("xdotool", "search", "--onlyvisible", "--name", "^Recorder test app$").stdout.split(),
                       "the test application's window id", PACKAGE_WAIT)
        info = run("xwininfo", "-id", windows[0]).stdout
        # The window's middle: whatever element lies there is the test application's.
        corner = [int(re.search(rf"Absolute upper-left {axis}:\s+(-?\d+)", info).group(1)) for axis in "XY"]
        size = [int(re.search(rf"{word}:\s+(\d+)", info).group(1)) for word in ("Width", "Height")]
        middle = [corner[i] + size[i] // 2 for i in range(2)]

        before = self.package_tree()
        top_before = os.listdir(self.root)
        env = dict(self.env, XDG_DATA_HOME=data, WAYLAND_DISPLAY="wayland-package-test")
        out_path, err_path = os.path.join(self.root, "recorder.out"), os.path.join(self.root, "recorder.err")
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            recorder = subprocess.Popen([self.wrapper()], env=env, cwd=self.root, stdout=out, stderr=err,
                                        stdin=subprocess.DEVNULL)
        self.processes.append(recorder)
        try:
            address = poll(lambda: os.path.exists(self.opened) and open(self.opened).read().strip(),
                           "the browser to be sent to the page", PACKAGE_WAIT)
            check(address.startswith(f"http://127.0.0.1:{port}?_="), f"browser sent to {address!r}")
            status, body = poll(lambda: get(port, "/"), "the service to answer", PACKAGE_WAIT)
            with open(self.share(NAME, "web", "main.html"), "rb") as f:
                check(status == 200 and body == f.read(), f"/ answered {status}, not the installed main.html")
            for name in sorted(os.listdir(self.share(NAME, "web"))):
                status, body = get(port, "/" + name)
                with open(self.share(NAME, "web", name), "rb") as f:
                    check(status == 200 and body == f.read(), f"/{name} answered {status}, not the installed file")

            subprocess.run(["xdotool", "mousemove", *map(str, middle)], check=True, timeout=10)

            def captured():
                status, body = get(port, "/getAppByMouse")
                record = json.loads(body) if status == 200 else {}
                return record if (record.get("app") or {}).get("title") == "Recorder test app" else None

            record = poll(captured, "a capture in the test application's window", PACKAGE_WAIT)
            check(record["control"]["capture"] and record["element"], f"capture {json.dumps(record)[:300]}")
            check(os.path.isfile(os.path.join(folder, "a.png")), "no a.png in the user's folder")
            # The folder was made 0755 above: the wrapper closes it, and a.png is the owner's alone.
            check(os.stat(folder).st_mode & 0o777 == 0o700, f"the folder is {os.stat(folder).st_mode & 0o777:o}")
            check(os.stat(os.path.join(folder, "a.png")).st_mode & 0o777 == 0o600,
                  f"a.png is {os.stat(os.path.join(folder, 'a.png')).st_mode & 0o777:o}")
            check(os.path.islink(os.path.join(folder, "web")), "the wrapper made no web link")
        finally:
            if recorder.poll() is None:
                recorder.send_signal(signal.SIGINT)  # reaches the program: the wrapper exec'd it
            try:
                status = recorder.wait(timeout=10)
            except subprocess.TimeoutExpired:
                recorder.kill()
                status = recorder.wait()
        with open(out_path, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        with open(err_path, encoding="utf-8", errors="replace") as f:
            errors = f.read()
        check(status == 0 and not errors, f"the recorder ended with {status}: {errors[:500]}")
        check(sum(WAYLAND_WORDS in line for line in lines) == 1, f"the Wayland line is not there once: {lines}")
        check(not any("no page folder" in line for line in lines), f"the page folder was not found: {lines}")
        check(self.package_tree() == before, "the recorder wrote into the package's files")
        added = set(os.listdir(self.root)) - set(top_before) - {"recorder.out", "recorder.err", "opened"}
        check(not added, f"files outside the user's folder: {sorted(added)}")

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    test = PackageTest(sys.argv[1], sys.argv[2])
    steps = [test.build, test.control, test.resolves, test.unpack, test.entry_and_manuals, test.wrapper_runs,
             test.folder_rules, test.serves_and_captures]
    try:
        for step in steps:
            started = time.monotonic()
            step()
            print(f"ok   {step.__name__} ({time.monotonic() - started:.1f} s)")
        return 0
    except Failed as failure:
        print(f"FAIL {step.__name__}: {failure}")
        return 1
    finally:
        test.close()


if __name__ == "__main__":
    sys.exit(main())
