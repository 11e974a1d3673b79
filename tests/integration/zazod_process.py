"""What the zazod test suites share: the ports a started zazod reports,
its tick count, angle distance, and its log and shutdown."""
import contextlib
import re
import signal
import socket
import subprocess
import sys
import time


def port_file_args(path):
    """zazod's options to listen on ports of the kernel's choosing and
    report them in the file at `path` (read by DaemonProcess.wait_for_ports)."""
    return ["--rotctld-port", "0", "--rigctld-port", "0", "--http-port", "0",
            "--port-file", path]


@contextlib.contextmanager
def refused_port():
    """A loopback port that refuses connections for as long as the block
    runs: bound by this process and never listened on, so no other test can
    take it meanwhile."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        yield s.getsockname()[1]


def azimuth_error(a, b):
    d = abs(a - b) % 360
    return 360 - d if d > 180 else d


def thread_stacks(pid):
    """Every thread's stack of a running process, from gdb when there is
    one; for the report of a process that would not end."""
    try:
        return subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt"],
                              capture_output=True, text=True, timeout=60).stdout
    except (OSError, subprocess.TimeoutExpired) as e:
        return "no stacks: %s" % e


TICKS = re.compile(r"ticks: (\d+) delivered")

# What zazod puts before each line when its stderr is not the journal: the
# local time and the severity ("2027-01-01 22:41:03.123 notice zazod: ...").
LOG_PREFIX = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} "
                        r"(error|warning|notice|info|debug) (?=zazod: )", re.MULTILINE)


def strip_log_prefixes(text):
    """zazod's log with each line's time and severity taken off."""
    return LOG_PREFIX.sub("", text)


class DaemonProcess:
    """A started zazod: `proc` its Popen, writing stdout and stderr to the
    open `log_file` at `log_path`."""

    def raw_log(self):
        """The log as zazod wrote it, times and severities included."""
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def log(self):
        """The log's lines as "zazod: ...", without time and severity."""
        return strip_log_prefixes(self.raw_log())

    def check_alive(self):
        if self.proc.poll() is not None:
            raise AssertionError("zazod exited %s:\n%s" % (self.proc.returncode, self.log()))

    def wait_for_log(self, text, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if text in self.log():
                return
            self.check_alive()
            time.sleep(0.05)
        raise AssertionError("no %r in zazod's log within %s s:\n%s" % (text, seconds, self.log()))

    def wait_for_ports(self, path, seconds):
        """Waits for zazod's --port-file at `path` (written once every server
        listens) and sets rot_port, rig_port and http_port from it."""
        deadline = time.monotonic() + seconds
        while True:
            try:
                with open(path) as f:
                    ports = dict(line.split("=", 1) for line in f.read().splitlines())
                break
            except FileNotFoundError:
                pass
            self.check_alive()
            if time.monotonic() > deadline:
                raise AssertionError("no port file within %s s:\n%s" % (seconds, self.log()))
            time.sleep(0.02)
        self.rot_port = int(ports["rotctld"])
        self.rig_port = int(ports["rigctld"])
        self.http_port = int(ports["http"])

    def ticks(self, seconds=20):
        """The rotor ticks delivered so far, from the figures zazod logs on
        SIGUSR1."""
        before = len(TICKS.findall(self.log()))
        self.proc.send_signal(signal.SIGUSR1)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            counts = TICKS.findall(self.log())
            if len(counts) > before:
                return int(counts[-1])
            self.check_alive()
            time.sleep(0.02)
        raise AssertionError("no tick figures within %s s of SIGUSR1:\n%s" % (seconds, self.log()))

    def wait_for_ticks(self, count, seconds=30):
        """Waits until at least `count` more ticks than now have run."""
        target = self.ticks() + count
        deadline = time.monotonic() + seconds
        while self.ticks() < target:
            if time.monotonic() > deadline:
                raise AssertionError("fewer than %d ticks in %s s" % (count, seconds))
            time.sleep(0.1)

    def wait_for_exit(self, seconds):
        """The exit status once zazod ends by itself within `seconds`. If it
        does not, fails with its log and every thread's stack, then kills it."""
        try:
            return self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            stacks = thread_stacks(self.proc.pid)
            self.proc.kill()
            self.proc.wait(10)
            raise AssertionError("zazod still running %s s on:\n%s\n%s" %
                                 (seconds, self.log(), stacks))

    def stop(self, seconds=30):
        """SIGTERM by pid; returns the exit status (SIGKILL after `seconds`)."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(seconds)
            except subprocess.TimeoutExpired:
                # Say where it hung before the kill hides it.
                sys.stderr.write("zazod still running %s s after SIGTERM; its threads:\n%s\n" %
                                 (seconds, thread_stacks(self.proc.pid)))
                self.proc.kill()
                self.proc.wait(10)
        if not self.log_file.closed:
            self.log_file.close()
        return self.proc.returncode
