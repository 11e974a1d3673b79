#!/usr/bin/env python3
"""zazod as a service under hostile conditions, on the simulated board.

LogFloodTest    a stderr nobody reads and a client flooding refused lines:
                other clients are still answered at once.
PageSlotTest    idle and unauthenticated connections to the setup page do
                not keep out the user with the token.

Every daemon runs on free 127.0.0.1 ports with a temporary configuration
directory and is stopped by its process id; every wait is bounded.
"""
import argparse
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from zazod_process import DaemonProcess, port_file_args  # noqa: E402

ARGS = None


class Zazod(DaemonProcess):
    """One zazod with its own ports and configuration directory. With
    `undrained_stderr` its stderr is a pipe that is read only until the
    daemon is up and then held open, unread, until the daemon stops."""

    def __init__(self, extra=(), settings=None, undrained_stderr=False, env=None,
                 preexec_fn=None):
        self.dir = tempfile.mkdtemp(prefix="zazod-svc-")
        self.config = os.path.join(self.dir, "config")
        os.mkdir(self.config)
        if settings is not None:
            with open(self.settings_path(), "w") as f:
                f.write(settings)
        self.log_path = os.path.join(self.dir, "zazod.log")
        self.log_file = open(self.log_path, "wb")
        ports = os.path.join(self.dir, "ports")
        cmd = [ARGS.zazod, "--library", ARGS.library, "--config-dir", self.config] + \
            port_file_args(ports) + list(extra)
        self.pipe = None
        stderr = self.log_file
        if undrained_stderr:
            stderr = subprocess.PIPE
        self.proc = subprocess.Popen(cmd, stdout=self.log_file, stderr=stderr, env=env,
                                     preexec_fn=preexec_fn)
        if undrained_stderr:
            self.pipe = self.proc.stderr
            self._read_pipe_until(b"setup page on http://", 30)
        else:
            self.wait_for_log("setup page on http://", 30)
        # Ports of the kernel's choosing, from the file zazod writes once
        # every server listens.
        self.wait_for_ports(ports, 30)

    def settings_path(self):
        return os.path.join(self.config, "zlmdrv.ini")

    def _read_pipe_until(self, text, seconds):
        deadline = time.monotonic() + seconds
        got = b""
        while text not in got:
            left = deadline - time.monotonic()
            if left <= 0 or self.proc.poll() is not None:
                raise AssertionError("zazod did not start:\n%s" % got.decode("latin-1"))
            if select.select([self.pipe], [], [], left)[0]:
                chunk = os.read(self.pipe.fileno(), 65536)
                if not chunk:
                    break
                got += chunk
        # Whatever came so far stands in for the log file.
        self.log_file.write(got)
        self.log_file.flush()

    def cleanup(self):
        self.stop()
        if self.pipe is not None:
            self.pipe.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class Client:
    """A raw line client: one request, a known number of reply lines."""

    def __init__(self, port, timeout=5):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.timeout = timeout
        self.buf = b""

    def ask(self, line, n=1):
        self.sock.sendall(line.encode() + b"\n")
        deadline = time.monotonic() + self.timeout
        while self.buf.count(b"\n") < n:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no reply to %r within %s s" % (line, self.timeout))
            self.sock.settimeout(left)
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError("closed by the server after %r" % line)
            self.buf += chunk
        parts = self.buf.split(b"\n")
        self.buf = b"\n".join(parts[n:])
        return [p.decode("latin-1") for p in parts[:n]]

    def close(self):
        self.sock.close()


class Flooder:
    """Sends refused `P x y` lines as fast as the server takes them, and
    reads every reply, until stopped or `limit` lines went out."""

    def __init__(self, port, limit=400000):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.limit = limit
        self.sent = 0
        self.replies = 0
        self.stopping = threading.Event()
        self.writer = threading.Thread(target=self._write)
        self.reader = threading.Thread(target=self._read)
        self.writer.start()
        self.reader.start()

    def _write(self):
        chunk = b"P x y\n" * 1000
        try:
            while not self.stopping.is_set() and self.sent < self.limit:
                self.sock.sendall(chunk)
                self.sent += 1000
        except OSError:
            pass

    def _read(self):
        try:
            while not self.stopping.is_set():
                data = self.sock.recv(65536)
                if not data:
                    return
                self.replies += data.count(b"\n")
        except OSError:
            pass

    def stop(self):
        self.stopping.set()
        self.sock.shutdown(socket.SHUT_RDWR)
        self.writer.join(10)
        self.reader.join(10)
        self.sock.close()


class LogFloodTest(unittest.TestCase):
    def flood_and_measure(self, extra):
        d = Zazod(extra=extra, undrained_stderr=True)
        self.addCleanup(d.cleanup)
        flooder = Flooder(d.rot_port)
        try:
            # Let the flood fill the pipe (it holds 64 KiB) before measuring.
            deadline = time.monotonic() + 10
            while flooder.replies < 20000 and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertGreaterEqual(flooder.replies, 20000, "the flood was not answered")
            c = Client(d.rot_port, timeout=2)
            times = []
            for _ in range(300):
                start = time.monotonic()
                self.assertEqual(len(c.ask("p", 2)), 2)
                times.append(time.monotonic() - start)
            c.close()
        finally:
            flooder.stop()
        times.sort()
        p99_ms = times[int(len(times) * 0.99) - 1] * 1000
        sys.stderr.write("p99 %.2f ms, flood %d lines\n" % (p99_ms, flooder.replies))
        self.assertLess(p99_ms, ARGS.p99_ms, "p99 of p under a log flood")
        self.assertEqual(d.stop(), 0)

    def test_refused_flood_with_undrained_stderr(self):
        self.flood_and_measure([])

    def test_same_with_every_request_logged(self):
        # -v logs every request and reply: the pipe is full at once.
        self.flood_and_measure(["-v"])


TOKEN = "integration-token-0123456789"


def http_get(port, target, headers=None, source="127.0.0.1", timeout=5):
    """One request with Connection: close; the status line ('' if none)."""
    with socket.socket() as s:
        s.settimeout(timeout)
        s.bind((source, 0))
        s.connect(("127.0.0.1", port))
        if headers is None:
            headers = ["Host: 127.0.0.1:%d" % port]
        s.sendall(("GET %s HTTP/1.1\r\n%s\r\nConnection: close\r\n\r\n" %
                   (target, "\r\n".join(headers))).encode())
        data = b""
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        except socket.timeout:
            pass
    return data.split(b"\r\n", 1)[0].decode("latin-1")


class PageSlotTest(unittest.TestCase):
    def setUp(self):
        self.d = Zazod(extra=["--http-token", TOKEN])
        self.addCleanup(self.d.cleanup)

    def idle(self, source, n):
        conns = []
        for _ in range(n):
            s = socket.socket()
            s.bind((source, 0))
            s.connect(("127.0.0.1", self.d.http_port))
            conns.append(s)
        self.addCleanup(lambda: [c.close() for c in conns])
        return conns

    def test_idle_strangers_do_not_take_the_users_slot(self):
        port = self.d.http_port
        self.idle("127.0.0.2", 40)
        self.idle("127.0.0.3", 40)
        for _ in range(40):
            self.assertEqual(http_get(port, "/"), "HTTP/1.1 401 Unauthorized")
        self.assertEqual(http_get(port, "/?token=" + TOKEN), "HTTP/1.1 200 OK")

    def test_a_silent_connection_is_closed_within_a_few_seconds(self):
        (s,) = self.idle("127.0.0.4", 1)
        s.settimeout(10)
        start = time.monotonic()
        self.assertEqual(s.recv(1), b"")  # closed by zazod
        self.assertLess(time.monotonic() - start, 8)
        self.assertEqual(http_get(self.d.http_port, "/?token=" + TOKEN), "HTTP/1.1 200 OK")

    def test_two_host_headers_are_a_bad_request(self):
        host = "Host: 127.0.0.1:%d" % self.d.http_port
        self.assertEqual(http_get(self.d.http_port, "/?token=" + TOKEN, [host, host]),
                         "HTTP/1.1 400 Bad Request")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--zazod", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--p99-ms", type=float, default=10.0)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
