#!/usr/bin/env python3
"""zazod's GS-232 and Easycomm II servers on pseudo-terminals, driven by
hamlib's own serial backends (rotctl -m 603 GS-232B, -m 601 GS-232A, -m 202
Easycomm II) and by raw bytes.

Every test starts its own zazod on the simulated board with free loopback
ports and a temporary configuration directory, and stops it by its process
id. Every wait is bounded.
"""
import argparse
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from zazod_process import DaemonProcess, azimuth_error, port_file_args  # noqa: E402

ARGS = None

# A short park, away from where the tests point the rotor.
SETTINGS = """[ZLM Setup]
ParkTime=2
ParkAzim=200
ParkElev=5
"""

AZ_SPEED = 20.0
EL_SPEED = 10.0
# Idle ticks come once a second: an axis may run on for a second of travel
# past its target, plus the dead band.
AZ_TOLERANCE = AZ_SPEED + 6
EL_TOLERANCE = EL_SPEED + 6


class Zazod(DaemonProcess):
    def __init__(self, extra=()):
        self.dir = tempfile.mkdtemp(prefix="zazod-serial-")
        self.config = os.path.join(self.dir, "config")
        os.mkdir(self.config)
        with open(os.path.join(self.config, "zlmdrv.ini"), "w") as f:
            f.write(SETTINGS)
        self.log_path = os.path.join(self.dir, "zazod.log")
        self.log_file = open(self.log_path, "wb")
        ports = os.path.join(self.dir, "ports")
        cmd = [ARGS.zazod, "--library", ARGS.library, "--config-dir", self.config,
               "--sim-az-speed", str(AZ_SPEED), "--sim-el-speed", str(EL_SPEED)] + \
            port_file_args(ports) + list(extra)
        self.proc = subprocess.Popen(cmd, stdout=self.log_file, stderr=self.log_file)
        try:
            self.wait_for_ports(ports, 60)
            # The first tick replaces the enable-time position.
            self.wait_for_ticks(1)
        except BaseException:
            # setUp never reaches its cleanups: stop this zazod here.
            self.cleanup()
            raise

    def pty(self, name):
        """The pseudo-terminal the log names for `name` (GS-232, Easycomm)."""
        found = re.findall(r"zazod: %s on pseudo-terminal (\S+)" % name, self.log())
        assert len(found) == 1, self.log()
        return found[0]

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


def rotctl(model, device, *command):
    return subprocess.run(["rotctl", "-m", str(model), "-r", device] + list(command),
                          capture_output=True, text=True, timeout=15)


def position(model, device):
    r = rotctl(model, device, "p")
    values = r.stdout.split()
    assert r.returncode == 0 and len(values) == 2, (r.returncode, r.stdout, r.stderr[-500:])
    return float(values[0]), float(values[1])


def wait_arrival(model, device, az, el, seconds=60):
    """Reads `p` until the rotor is at (az, el) within the tolerances and
    holds still for one reading; returns the reading. A read that hamlib's
    serial time-out cut short (a daemon slowed by a sanitizer on a busy
    machine) is tried again."""
    deadline = time.monotonic() + seconds
    last = None
    while time.monotonic() < deadline:
        try:
            now = position(model, device)
        except AssertionError:
            time.sleep(0.5)
            continue
        if (now == last and azimuth_error(now[0], az) <= AZ_TOLERANCE and
                abs(now[1] - el) <= EL_TOLERANCE):
            return now
        last = now
        time.sleep(1.1)
    raise AssertionError("rotor not at %s/%s after %s s: %s" % (az, el, seconds, last))


class Peer:
    """The tracker's side of a pseudo-terminal, opened raw, with bounded reads."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.fd)

    def send(self, data):
        os.write(self.fd, data)

    def read(self, seconds=1.0, until=None):
        """What arrives within `seconds`, or until `until` is in it."""
        out = b""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and (until is None or until not in out):
            r, _, _ = select.select([self.fd], [], [], max(0, deadline - time.monotonic()))
            if r:
                out += os.read(self.fd, 4096)
        return out

    def ask(self, data):
        self.send(data)
        return self.read(10.0, until=b"\n")

    def close(self):
        os.close(self.fd)


class SerialTest(unittest.TestCase):
    extra = ()

    def setUp(self):
        self.z = Zazod(self.extra)
        self.addCleanup(self.z.cleanup)
        self.addCleanup(self.check_clean_exit)

    def check_clean_exit(self):
        self.assertEqual(self.z.stop(), 0, self.z.log())
        self.assertNotIn("Sanitizer", self.z.log())
        self.assertIn("driver closed; relays off", self.z.log())


class Gs232Test(SerialTest):
    extra = ("--gs232", "pty")

    def test_hamlib_gs232b_backend_turns_the_rotor_and_reads_it_back(self):
        pts = self.z.pty("GS-232")
        r = rotctl(603, pts, "P", "180", "30")
        self.assertEqual(r.returncode, 0, r.stderr[-500:])
        wait_arrival(603, pts, 180, 30)
        r = rotctl(603, pts, "S")
        self.assertEqual(r.returncode, 0, r.stderr[-500:])
        self.z.wait_for_log("rotor: stopped by a client", 30)

    def test_replies_byte_for_byte(self):
        peer = Peer(self.z.pty("GS-232"))
        self.assertRegex(peer.ask(b"C2\r"), rb"^AZ=\d{3}  EL=\d{3}\r\n$")
        self.assertRegex(peer.ask(b"C\r"), rb"^AZ=\d{3}\r\n$")
        self.assertRegex(peer.ask(b"B\r"), rb"^EL=\d{3}\r\n$")
        # Set and stop commands, speeds and blank lines answer nothing.
        peer.send(b"W200 010\r\r" + b"X2\r\r" + b"S\r\r" + b"\r\n")
        self.assertEqual(peer.read(0.5), b"")
        self.assertEqual(peer.ask(b"H\r"), b"?>\r\n")
        peer.close()


class Gs232ATest(SerialTest):
    extra = ("--gs232", "pty", "--gs232-model", "A")

    def test_hamlib_gs232a_backend_turns_the_rotor_and_reads_it_back(self):
        pts = self.z.pty("GS-232")
        r = rotctl(601, pts, "P", "225", "20")
        self.assertEqual(r.returncode, 0, r.stderr[-500:])
        wait_arrival(601, pts, 225, 20)
        self.assertEqual(rotctl(601, pts, "S").returncode, 0)
        self.z.wait_for_log("rotor: stopped by a client", 30)
        peer = Peer(pts)
        self.assertRegex(peer.ask(b"C2\r"), rb"^\+0\d{3}\+0\d{3}\r\n$")
        peer.close()


class EasycommTest(SerialTest):
    def setUp(self):
        self.link = os.path.join(tempfile.mkdtemp(prefix="zazod-link-"), "rotor")
        self.addCleanup(shutil.rmtree, os.path.dirname(self.link), True)
        self.extra = ("--easycomm", "pty:" + self.link)
        super().setUp()

    def test_hamlib_easycomm2_backend_turns_the_rotor_through_the_symlink(self):
        self.assertEqual(os.readlink(self.link), self.z.pty("Easycomm"))
        r = rotctl(202, self.link, "P", "135", "25")
        self.assertEqual(r.returncode, 0, r.stderr[-500:])
        wait_arrival(202, self.link, 135, 25)
        self.assertEqual(rotctl(202, self.link, "S").returncode, 0)
        self.z.wait_for_log("rotor: stopped by a client", 30)
        r = rotctl(202, self.link, "w", "VE")
        self.assertTrue(r.stdout.startswith("VEzazod "), r.stdout)
        peer = Peer(self.link)
        self.assertRegex(peer.ask(b"AZ EL \n"), rb"^AZ\d+\.0 EL-?\d+\.0\n$")
        peer.close()
        # The symlink goes with the daemon.
        self.assertEqual(self.z.stop(), 0)
        self.assertFalse(os.path.lexists(self.link))


class SerialTrackingTest(SerialTest):
    extra = ("--gs232", "pty", "--serial-idle", "1")

    def status(self):
        import socket
        with socket.create_connection(("127.0.0.1", self.z.rot_port), timeout=5) as s:
            s.sendall(b"s\n")
            return s.recv(256).decode().strip()

    def test_a_tracker_that_goes_quiet_ends_tracking_and_the_rotor_parks(self):
        pts = self.z.pty("GS-232")
        for az in (170, 172, 174, 176):
            self.assertEqual(rotctl(603, pts, "P", str(az), "20").returncode, 0)
            time.sleep(0.3)
        self.assertEqual(self.status(), "TRACKING")
        # No target for --serial-idle: tracking ends, and ParkTime later the
        # rotor turns to the park position (200/5).
        self.z.wait_for_log("tracking ended: the tracking serial line sent no target", 30)
        self.assertEqual(self.status(), "IDLE")
        wait_arrival(603, pts, 200, 5)
        # A one-shot afterwards drives there and stays (no tracking).
        self.assertEqual(rotctl(603, pts, "P", "190", "10").returncode, 0)
        self.assertEqual(self.status(), "IDLE")

    def test_an_explicit_stop_ends_tracking_at_once(self):
        pts = self.z.pty("GS-232")
        self.assertEqual(rotctl(603, pts, "P", "170", "20").returncode, 0)
        self.assertEqual(rotctl(603, pts, "P", "171", "20").returncode, 0)
        self.assertEqual(self.status(), "TRACKING")
        self.assertEqual(rotctl(603, pts, "S").returncode, 0)
        self.assertEqual(self.status(), "IDLE")
        self.assertIn("rotor: stopped by a client", self.z.log())


class SerialHostileTest(SerialTest):
    extra = ("--gs232", "pty", "--easycomm", "pty")

    def test_bad_bytes_touch_nothing_else(self):
        gs = Peer(self.z.pty("GS-232"))
        ec = Peer(self.z.pty("Easycomm"))
        # An overlong line: one error reply, then it is skipped to its end.
        gs.send(b"W" * 5000)
        gs.send(b"1\r")
        self.assertEqual(gs.read(1.0), b"?>\r\n")
        # Binary, NUL and escape sequences: the error reply, nothing moves.
        for junk in (b"\x00\x00\r", b"\xff\xfe\x80C2\r", b"\x1b[A\r", b"C2\x00\r"):
            self.assertEqual(gs.ask(junk), b"?>\r\n", junk)
        termios.tcsendbreak(gs.fd, 0)
        # Easycomm has no error reply: junk is ignored.
        ec.send(b"\x00\xffAZ10 EL\x01\n" + b"Q" * 3000 + b"\n" + b"UP1 DN2\n")
        self.assertEqual(ec.read(0.5), b"")
        # Both still answer, and so does rotctld.
        self.assertRegex(gs.ask(b"C2\r"), rb"^AZ=\d{3}  EL=\d{3}\r\n$")
        self.assertRegex(ec.ask(b"AZ EL\n"), rb"^AZ\d+\.0 EL-?\d+\.0\n$")
        r = subprocess.run(["rotctl", "-m", "2", "-r", "127.0.0.1:%d" % self.z.rot_port, "p"],
                           capture_output=True, text=True, timeout=15)
        self.assertEqual(r.returncode, 0, r.stderr[-300:])
        gs.close()
        ec.close()
        self.assertIsNone(self.z.proc.poll())

    def test_a_tracker_can_close_and_reopen_the_terminal(self):
        pts = self.z.pty("GS-232")
        for _ in range(3):
            peer = Peer(pts)
            self.assertRegex(peer.ask(b"C2\r"), rb"^AZ=\d{3}  EL=\d{3}\r\n$")
            peer.close()
        # A reply left unread by a tracker that went away is not handed to
        # the next one.
        peer = Peer(pts)
        peer.send(b"C2\r")
        time.sleep(0.2)
        peer.close()
        self.z.wait_for_log("reply bytes no one read", 30)
        peer = Peer(pts)
        self.assertEqual(peer.read(0.3), b"")
        self.assertRegex(peer.ask(b"C2\r"), rb"^AZ=\d{3}  EL=\d{3}\r\n$")
        peer.close()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--zazod", required=True)
    parser.add_argument("--library", required=True)
    ARGS, rest = parser.parse_known_args()
    if not os.path.exists("/dev/ptmx"):
        print("no pseudo-terminals here: skipped")
        return
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
