"""What the hamlib suites share: zazod on the simulated board in a
temporary directory, a raw rotctld/rigctld line client with bounded reads,
and hamlib's own daemons with their dummy backends."""
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time

from zazod_process import DaemonProcess, port_file_args


def free_port():
    """A loopback port free at the time of asking."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def example_settings(**slots):
    """share/zlmdrv.ini.example with the slot keys given (Radio1Bands=...)."""
    path = os.path.join(os.path.dirname(__file__), "..", "..", "share", "zlmdrv.ini.example")
    with open(path) as f:
        text = f.read()
    for key, value in slots.items():
        text = re.sub(r"(?m)^%s=.*$" % key, "%s=%s" % (key, value), text)
    return text


class SimZazod(DaemonProcess):
    """zazod on the simulated board, in a temporary directory of its own:
    `settings` is written as its zlmdrv.ini (None: none, so the demo
    profile), each UART's bytes go to `port_a` / `port_b`, and every server
    listens on a port of the kernel's choosing (`port(name)`, and the
    rot_port, rig_port and http_port of DaemonProcess)."""

    def __init__(self, zazod, library, settings=None, extra=(), az_speed=30.0, el_speed=15.0,
                 prefix="zazod-"):
        self.dir = tempfile.mkdtemp(prefix=prefix)
        self.config = os.path.join(self.dir, "config")
        os.mkdir(self.config)
        if settings is not None:
            with open(os.path.join(self.config, "zlmdrv.ini"), "w") as f:
                f.write(settings)
        self.port_a = os.path.join(self.dir, "port-a.bin")
        self.port_b = os.path.join(self.dir, "port-b.bin")
        self.log_path = os.path.join(self.dir, "zazod.log")
        self.log_file = open(self.log_path, "wb")
        ports = os.path.join(self.dir, "ports")
        cmd = [zazod, "--library", library, "--config-dir", self.config,
               "--sim-az-speed", str(az_speed), "--sim-el-speed", str(el_speed),
               "--sim-port-a", self.port_a, "--sim-port-b", self.port_b] + \
            port_file_args(ports) + list(extra)
        self.proc = subprocess.Popen(cmd, stdout=self.log_file, stderr=self.log_file)
        self.wait_for_ports(ports, 60)
        with open(ports) as f:
            self.ports = dict(line.split("=", 1) for line in f.read().splitlines())

    def port(self, name):
        """The port of the server `name` ("rotctld", "rigctld-tx", ...)."""
        return int(self.ports[name])

    def bytes_of(self, path):
        with open(path, "rb") as f:
            return f.read()

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


class LineClient:
    """A raw rotctld/rigctld client with bounded reads."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.buf = b""

    def send(self, data):
        self.sock.sendall(data)

    def lines(self, n, timeout=5):
        """The next `n` reply lines, without their newlines; fails when they
        do not come within `timeout` seconds. `n` may instead be the bytes
        of the reply's last line (b"done" ends \\dump_state)."""
        deadline = time.monotonic() + timeout
        while True:
            out = self.buf.split(b"\n")
            count = out.index(n) + 1 if isinstance(n, bytes) and n in out[:-1] else n
            if isinstance(count, int) and len(out) > count:
                break
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for %r lines, have %r" % (n, self.buf))
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                chunk = None
            if chunk == b"":
                raise AssertionError("closed by server, have %r" % self.buf)
            self.buf += chunk or b""
        self.buf = b"\n".join(out[count:])
        return [l.decode("latin-1") for l in out[:count]]

    def ask(self, data, n):
        self.send(data)
        return self.lines(n)

    def reply(self, data, n):
        """`ask`, as one text with each line's newline."""
        return "".join(l + "\n" for l in self.ask(data, n))

    def closed_by_server(self, timeout=5):
        self.sock.settimeout(timeout)
        try:
            return self.sock.recv(1) == b""
        except ConnectionResetError:
            return True
        except socket.timeout:
            return False

    def close(self):
        self.sock.close()


class HamlibDaemon:
    """hamlib's own rotctld or rigctld with its dummy backend (-m 1) on a
    free loopback port; `log` is where its output goes (None: nowhere)."""

    def __init__(self, program, extra=(), log=None):
        self.port = free_port()
        out = open(log, "wb") if log else subprocess.DEVNULL
        self.proc = subprocess.Popen([program, "-m", "1", "-T", "127.0.0.1", "-t", str(self.port)] +
                                     list(extra), stdout=out, stderr=out)
        if log:
            out.close()
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                if time.monotonic() > deadline or self.proc.poll() is not None:
                    self.stop()
                    raise AssertionError("%s did not listen on %d" % (program, self.port))
                time.sleep(0.05)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)
