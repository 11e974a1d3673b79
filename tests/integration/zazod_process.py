"""What the zazod test suites share: free loopback ports, angle distance,
and a started zazod's log and shutdown."""
import signal
import socket
import subprocess
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def azimuth_error(a, b):
    d = abs(a - b) % 360
    return 360 - d if d > 180 else d


class DaemonProcess:
    """A started zazod: `proc` its Popen, writing stdout and stderr to the
    open `log_file` at `log_path`."""

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_for_log(self, text, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if text in self.log():
                return
            if self.proc.poll() is not None:
                raise AssertionError("zazod exited %s:\n%s" % (self.proc.returncode, self.log()))
            time.sleep(0.05)
        raise AssertionError("no %r in zazod's log within %s s:\n%s" % (text, seconds, self.log()))

    def stop(self, seconds=30):
        """SIGTERM by pid; returns the exit status (SIGKILL after `seconds`)."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(seconds)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)
        if not self.log_file.closed:
            self.log_file.close()
        return self.proc.returncode
