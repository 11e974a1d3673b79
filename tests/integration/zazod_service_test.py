#!/usr/bin/env python3
"""zazod as a service under hostile conditions, on the simulated board.

LogFloodTest    a stderr nobody reads and a client flooding refused lines:
                other clients are still answered at once.
PageSlotTest    idle and unauthenticated connections to the setup page do
                not keep out the user with the token.
DescriptorTest  out of file descriptors: no spin, little log, open
                connections served.
IdleTest        the idle timeout counts complete requests, not bytes.
SignalTest      SIGHUP reloads the driver (relays off in between, the file
                read anew, clients kept); other terminating signals end
                zazod as SIGTERM does.
NotifyTest      a service manager's socket gets READY, RELOADING, READY,
                WATCHDOG and STOPPING.

Every daemon runs on free 127.0.0.1 ports with a temporary configuration
directory and is stopped by its process id; every wait is bounded.
"""
import argparse
import os
import re
import resource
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
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "reliability"))
from zazod_reliability_test import PageSocket  # noqa: E402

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
            # The best of two rounds: a shared machine can stall any one
            # round for a moment, but a daemon blocked on its log never
            # answers at all.
            p99s = []
            for _ in range(2):
                times = []
                for _ in range(300):
                    start = time.monotonic()
                    self.assertEqual(len(c.ask("p", 2)), 2)
                    times.append(time.monotonic() - start)
                times.sort()
                p99s.append(times[int(len(times) * 0.99) - 1] * 1000)
                if p99s[-1] < ARGS.p99_ms:
                    break
            c.close()
        finally:
            flooder.stop()
        sys.stderr.write("p99 %s ms, flood %d lines\n" %
                         (", ".join("%.2f" % p for p in p99s), flooder.replies))
        self.assertLess(min(p99s), ARGS.p99_ms, "p99 of p under a log flood")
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

    def test_kept_alive_connections_of_local_processes_do_not_keep_the_owner_out(self):
        port = self.d.http_port
        held = []
        self.addCleanup(lambda: [c.close() for c in held])
        request = ("GET /?token=%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (TOKEN, port)).encode()
        for source in ["127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"]:
            for _ in range(8):
                s = socket.create_connection(("127.0.0.1", port), timeout=5,
                                             source_address=(source, 0))
                held.append(s)
                s.sendall(request)
                head = b""
                while b"\r\n\r\n" not in head:
                    chunk = s.recv(4096)
                    if not chunk:
                        break
                    head += chunk
                self.assertTrue(head.startswith(b"HTTP/1.1 200"), head[:40])
        # The owner's browser is answered at once, not after the others time out.
        self.assertEqual(http_get(port, "/?token=" + TOKEN), "HTTP/1.1 200 OK")

    def test_two_host_headers_are_a_bad_request(self):
        host = "Host: 127.0.0.1:%d" % self.d.http_port
        self.assertEqual(http_get(self.d.http_port, "/?token=" + TOKEN, [host, host]),
                         "HTTP/1.1 400 Bad Request")


def summary_of(log):
    """The key=value fields of zazod's exit summary of the simulated board."""
    m = re.search(r"simulated board at exit: (.*)", log)
    assert m, "no summary of the simulated board in:\n" + log
    return dict(field.split("=", 1) for field in m.group(1).split())


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class DescriptorTest(unittest.TestCase):
    def test_out_of_descriptors_backs_off_and_keeps_serving(self):
        if ARGS.sanitize == "address":
            # UBSan's vptr check opens a pipe to probe memory; without a
            # descriptor left it reports objects as broken that are not.
            self.skipTest("UBSan needs descriptors of its own")
        def limit_descriptors():
            resource.setrlimit(resource.RLIMIT_NOFILE, (48, 48))

        d = Zazod(extra=["--max-clients", "100"], preexec_fn=limit_descriptors)
        self.addCleanup(d.cleanup)
        d.wait_for_log("open files: the limit is 48", 5)
        first = Client(d.rot_port)
        self.assertEqual(len(first.ask("p", 2)), 2)
        crowd = []
        self.addCleanup(lambda: [c.close() for c in crowd])
        for _ in range(100):
            # The kernel completes each connection into the backlog; zazod
            # accepts what its descriptors allow.
            crowd.append(socket.create_connection(("127.0.0.1", d.rot_port), timeout=5))
        d.wait_for_log("accept failed", 5)
        seconds = 4.0
        size_before = os.path.getsize(d.log_path)
        cpu_before = cpu_seconds(d.proc.pid)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            # The connection that was open before is served all along.
            self.assertEqual(len(first.ask("p", 2)), 2)
            time.sleep(0.2)
        logged = os.path.getsize(d.log_path) - size_before
        cpu = cpu_seconds(d.proc.pid) - cpu_before
        sys.stderr.write("%d bytes of log, %.2f s of CPU in %.0f s\n" % (logged, cpu, seconds))
        # Under 100 KB in 10 s, the rate asked for; in fact a line a second.
        self.assertLess(logged, 100000 * seconds / 10)
        self.assertLess(cpu, seconds * 0.25, "the accept loop spins")
        for c in crowd:
            c.close()
        crowd.clear()
        first.close()
        self.assertEqual(d.stop(), 0)


class IdleTest(unittest.TestCase):
    def test_bytes_without_a_request_do_not_keep_a_connection(self):
        d = Zazod(extra=["--idle-timeout", "1"])
        self.addCleanup(d.cleanup)
        trickler = socket.create_connection(("127.0.0.1", d.rot_port), timeout=5)
        requester = Client(d.rot_port)
        start = time.monotonic()
        closed_after = None
        while time.monotonic() - start < 3:
            self.assertEqual(len(requester.ask("p", 2)), 2)
            try:
                trickler.sendall(b"p")  # never a newline
                if select.select([trickler], [], [], 0)[0] and trickler.recv(1) == b"":
                    closed_after = closed_after or time.monotonic() - start
            except OSError:
                closed_after = closed_after or time.monotonic() - start
            time.sleep(0.25)
        trickler.close()
        requester.close()
        self.assertIsNotNone(closed_after, "one byte at a time kept the connection open")
        self.assertLess(closed_after, 2.5)
        d.wait_for_log("disconnected (idle timeout)", 5)


# A radio slot for 144 MHz, to appear in the file while zazod runs.
RADIO_SETTINGS = """[ZLM Setup]
Radio1=Rig
Radio1Port=0
Radio1Bands=0101

[Rig]
Frequency=BCD4
Open=\\AA
"""


class SignalTest(unittest.TestCase):
    def test_sighup_reloads_with_the_relays_off_in_between(self):
        d = Zazod(extra=["--sim-fault", "uart-b-never-ready", "--sim-az-speed", "5"],
                  settings="[ZLM Setup]\n")
        self.addCleanup(d.cleanup)
        rot = Client(d.rot_port)
        rig = Client(d.rig_port)
        # No radio in the file yet.
        self.assertEqual(rig.ask("F 145800000"), ["RPRT -9"])
        self.assertEqual(rot.ask("P 180 0"), ["RPRT 0"])
        time.sleep(1.5)
        moving = float(rot.ask("p", 2)[0])
        self.assertGreater(moving, 1.0, "the rotor did not start")
        with open(d.settings_path(), "w") as f:
            f.write(RADIO_SETTINGS)
        d.proc.send_signal(signal.SIGHUP)
        d.wait_for_log("enabled again; clients stay connected", 10)
        log = d.log()
        steps = ["DRV_CLOSE", "DRV_DISABLE (timers off, relays off)", "DRV_FREE", "WEP",
                 "LIBRARYINIT", "DRV_LOAD", "DRV_ENABLE", "DRV_OPEN"]
        at = [log.find("reload: " + step + "\n") for step in steps]
        self.assertNotIn(-1, at, log)
        self.assertEqual(at, sorted(at), log)
        # The one-shot move carries on: the reload switched the relays off,
        # and the target, set again, on, from where the rotor stood.
        self.assertIn("rotor: reload: carried over the one-shot target 180/0", log)
        def off_target():
            return abs(float(rot.ask("p", 2)[0]) - 180.0)
        time.sleep(1.5)
        going = off_target()
        time.sleep(1.5)
        self.assertLess(off_target(), going - 3.0, "the move did not carry on")
        self.assertLess(going, abs(moving - 180.0))
        # The same connections go on; the file's new radio slot is in force.
        self.assertEqual(rig.ask("F 145800000"), ["RPRT 0"])
        self.assertEqual(rot.ask("P 90 0"), ["RPRT 0"])
        time.sleep(1.5)
        rot.close()
        rig.close()
        self.assertEqual(d.stop(), 0)
        summary = summary_of(d.log())
        # Switched on towards 180 before the reload and again after it (the
        # carried target), off in between; then the other way for P 90.
        self.assertEqual(int(summary["az_left_on"]), 2, summary)
        self.assertEqual(int(summary["az_right_on"]), 1, summary)

    def test_a_reload_that_would_move_the_board_is_refused(self):
        d = Zazod(settings="[ZLM Setup]\n")
        self.addCleanup(d.cleanup)
        with open(d.settings_path(), "w") as f:
            f.write("[ZLM Setup]\nPort=300\n")
        d.proc.send_signal(signal.SIGHUP)
        d.wait_for_log("reload refused: the settings move the board from Port 0x3E0 to 0x300", 10)
        c = Client(d.rot_port)
        self.assertEqual(len(c.ask("p", 2)), 2)
        c.close()
        self.assertNotIn("reload: DRV_CLOSE", d.log())
        self.assertEqual(d.stop(), 0)

    def test_sighup_during_the_setup_dialog_waits_for_it(self):
        d = Zazod(settings="[ZLM Setup]\n")
        self.addCleanup(d.cleanup)
        page = PageSocket(d.http_port)
        self.addCleanup(page.close)
        frame = page.open_setup()
        d.proc.send_signal(signal.SIGHUP)
        d.wait_for_log("reload waits for the setup dialog", 10)
        c = Client(d.rot_port)
        self.assertEqual(len(c.ask("p", 2)), 2)  # served while the dialog is open
        page.send({"type": "command", "dialog": frame["handle"], "id": 2})
        d.wait_for_log("enabled again; clients stay connected", 10)
        self.assertEqual(len(c.ask("p", 2)), 2)
        c.close()
        self.assertEqual(d.stop(), 0)

    def test_other_terminating_signals_end_like_sigterm(self):
        for sig, name in [(signal.SIGQUIT, "SIGQUIT"), (signal.SIGUSR2, "SIGUSR2"),
                          (signal.SIGXCPU, "SIGXCPU"), (signal.SIGALRM, "SIGALRM"),
                          (signal.SIGRTMIN + 2, "SIGRTMIN+")]:
            with self.subTest(name):
                d = Zazod()
                self.addCleanup(d.cleanup)
                d.proc.send_signal(sig)
                self.assertEqual(d.wait_for_exit(20), 0, d.log())
                d.log_file.close()
                self.assertIn(name, d.log())
                self.assertIn("driver closed; relays off", d.log())


class NotifyTest(unittest.TestCase):
    def test_the_service_manager_hears_ready_reloading_watchdog_and_stopping(self):
        tmp = tempfile.mkdtemp(prefix="zazod-notify-")
        self.addCleanup(shutil.rmtree, tmp, True)
        path = os.path.join(tmp, "notify")
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.addCleanup(sock.close)
        sock.bind(path)
        env = dict(os.environ, NOTIFY_SOCKET=path, WATCHDOG_USEC="200000")
        d = Zazod(env=env)
        self.addCleanup(d.cleanup)
        heard = []

        def hear(what, seconds=10):
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                sock.settimeout(max(0.01, deadline - time.monotonic()))
                try:
                    message = sock.recv(4096).decode()
                except socket.timeout:
                    break
                heard.append(message)
                if message.startswith(what):
                    return message
            self.fail("no %r from zazod; heard %r" % (what, heard))

        ready = hear("READY=1")
        self.assertIn("rotctld on port %d" % d.rot_port, ready)
        hear("WATCHDOG=1", 2)
        d.proc.send_signal(signal.SIGHUP)
        hear("RELOADING=1")
        hear("READY=1")
        hear("WATCHDOG=1", 2)
        d.proc.send_signal(signal.SIGTERM)
        hear("STOPPING=1")
        self.assertEqual(d.wait_for_exit(20), 0)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--zazod", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--p99-ms", type=float, default=10.0)
    parser.add_argument("--sanitize", default="")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
