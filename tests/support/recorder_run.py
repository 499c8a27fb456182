"""For scripts that start the real recorder program (the end-to-end and package tests,
the accuracy benchmark): a working folder it can start in, the stand-in browser first on
PATH, the steps' checks and bounded waits, and the end of what they started."""

import http.client
import json
import os
import signal
import socket
import struct
import subprocess
import time
import urllib.parse

# The folder of the stand-in xdg-open.
STAND_IN_BROWSER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "browser")


def free_port():
    """A loopback port that was free a moment ago."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_working_folder(path, page_title):
    """Makes `path` with a web/main.html titled `page_title` and a record.ini on a free
    port; returns the port."""
    os.makedirs(os.path.join(path, "web"))
    with open(os.path.join(path, "web", "main.html"), "w") as f:
        f.write(f"<!doctype html><title>{page_title}</title>\n")
    port = free_port()
    with open(os.path.join(path, "record.ini"), "w") as f:
        f.write(f"[RECORDER]\nport = {port}\n")
    return port


def with_stand_in_browser(env, log):
    """`env` with the stand-in browser first on PATH; it opens nothing and adds each
    address it is sent to, one a line, to the file `log`."""
    return dict(env, RECORDER_BROWSER_LOG=log, PATH=STAND_IN_BROWSER + os.pathsep + env["PATH"])


def stop_process(process, timeout=10):
    """Asks a started program to end (SIGTERM) and waits; kills it after `timeout` s."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class LoggedProcess:
    """A started program with its standard output and error in the files NAME.out and
    NAME.err of its working folder."""

    def __init__(self, command, workdir, env, name, stop_timeout=10):
        self.out_path = os.path.join(workdir, name + ".out")
        self.err_path = os.path.join(workdir, name + ".err")
        self.stop_timeout = stop_timeout
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.process = subprocess.Popen(command, cwd=workdir, env=env, stdout=out, stderr=err,
                                            stdin=subprocess.DEVNULL)

    def lines(self):
        with open(self.out_path, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()

    def errors(self):
        with open(self.err_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def alive(self):
        return self.process.poll() is None

    def print_tail(self, label, lines=20, chars=2000):
        """The end of both outputs, for a failed step's report."""
        print(f"--- {label} stdout (tail)")
        print("\n".join(self.lines()[-lines:]))
        print(f"--- {label} stderr (tail)")
        print(self.errors()[-chars:])

    def stop(self):
        stop_process(self.process, timeout=self.stop_timeout)


def stop_process_group(process, timeout=15):
    """The same for a program started in a session of its own (start_new_session), with
    every process of its group."""
    def signal_group(sig):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass

    signal_group(signal.SIGTERM)
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        signal_group(signal.SIGKILL)
        process.wait()


def request(port, route, fields=None, timeout=10):
    """GET `route`, or POST `fields` (a dict) form-encoded; (status, body bytes)."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        if fields is None:
            connection.request("GET", route)
        else:
            connection.request("POST", route, body=urllib.parse.urlencode(fields), headers={
                "Content-Type": "application/x-www-form-urlencoded"})
        reply = connection.getresponse()
        return reply.status, reply.read()
    finally:
        connection.close()


def ok(port, route, fields=None, timeout=10):
    """The body of a 200 reply; any other status fails the step."""
    status, body = request(port, route, fields, timeout)
    check(status == 200, f"{route} answered {status}: {body[:300]!r}")
    return body


def ok_json(port, route, fields=None, timeout=10):
    return json.loads(ok(port, route, fields, timeout))


class StepFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise StepFailed(message)


def poll(probe, what, timeout=10.0, interval=0.05):
    """probe() until it returns something true; that value, or a failure naming `what`.
    A probe that raises a connection, HTTP or value error counts as not yet."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = probe()
        except (OSError, http.client.HTTPException, ValueError) as error:
            last = error
        else:
            if last:
                return last
        if time.monotonic() > deadline:
            raise StepFailed(f"timed out waiting for {what} (last: {last!r:.300})")
        time.sleep(interval)


def png_size(data):
    """(width, height) from a PNG's header."""
    check(data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", "not a PNG image")
    return struct.unpack(">II", data[16:24])


def run_steps(steps, figures, tell_failure, clean_up, figure_prefix=""):
    """Runs the (name, step) pairs in order until one fails, a line for each; then prints
    the figures (name -> value) the steps left in `figures`, calls tell_failure() when a
    step failed, and always clean_up(). Returns the exit status."""
    passed = failed = 0
    try:
        for name, step in steps:
            try:
                step()
            except Exception as error:  # one report line per step, whatever went wrong
                failed += 1
                print(f"FAIL {name}: {error}")
                break
            passed += 1
            print(f"ok   {name}")
    finally:
        for name, value in figures.items():
            print(f"figure: {figure_prefix}{name}: {value}")
        try:
            if failed:
                tell_failure()
        finally:
            clean_up()
    skipped = len(steps) - passed - failed
    print(f"{passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    return 0 if failed == 0 else 1
