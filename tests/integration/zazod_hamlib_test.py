#!/usr/bin/env python3
"""zazod on the simulated board, driven by hamlib's real NET clients.

Every test starts its own zazod on 127.0.0.1 ports of the kernel's choosing
(read from the file zazod writes once it listens) with a temporary
configuration directory, and stops it by its process id. Every wait is for
a condition, with a generous bound.
"""
import argparse
import json
import os
import re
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
from zazod_process import azimuth_error, refused_port, strip_log_prefixes  # noqa: E402
from zazod_sim import LineClient, SimZazod  # noqa: E402

ARGS = None

# Slot 1 transmits on 144 MHz through Port A (BCD4, FreqTX 01, no AfterTX);
# slot 2 receives on 430 MHz through Port B (BCD5I, FreqRX FE FE 00 E0 05,
# AfterRX FD). The Open macros mark where each sequence starts.
SETTINGS = """[ZLM Setup]
ParkTime=2
ParkAzim=200
ParkElev=5
Radio1=TxRig
Radio1Port=0
Radio1Bands=0100
Radio2=RxRig
Radio2Port=1
Radio2Bands=0002

[TxRig]
Frequency=BCD4
Open=\\AA
Close=\\CC
FreqTX=\\01
ModeTXFM=\\F1
ModeTXUSB=\\F2

[RxRig]
Frequency=BCD5I
Open=\\BB
FreqRX=\\FE \\FE \\00 \\E0 \\05 !RX \\FD
ModeRXFM=\\E1
ModeRXUSB=\\E2
"""

# Motor speeds (degrees per second) of the simulated rotor in these tests.
AZ_SPEED = 10.0
EL_SPEED = 5.0
# The driver samples once a second when idle, so an axis can run on for up
# to one second of travel past its target, plus the dead band (3 counts).
AZ_TOLERANCE = AZ_SPEED + 6
EL_TOLERANCE = EL_SPEED + 6


class Zazod(SimZazod):
    """One zazod process with its own ports, settings and UART sink files."""

    def __init__(self, settings=SETTINGS, extra=(), write_settings=True):
        super().__init__(ARGS.zazod, ARGS.library, settings if write_settings else None, extra,
                         AZ_SPEED, EL_SPEED, prefix="zazod-it-")
        # The first tick replaces the enable-time position.
        self.wait_for_ticks(1)

    def cleanup(self):
        Client.close_all()
        super().cleanup()

    def rotctl(self, *command):
        r = subprocess.run(["rotctl", "-m", "2", "-r", "127.0.0.1:%d" % self.rot_port] +
                           list(command), capture_output=True, text=True, timeout=15)
        return r

    def rigctl(self, *command, stdin=None):
        r = subprocess.run(["rigctl", "-m", "2", "-r", "127.0.0.1:%d" % self.rig_port] +
                           list(command), capture_output=True, text=True, timeout=30,
                           input=stdin)
        return r

    def position(self):
        r = self.rotctl("p")
        lines = r.stdout.split()
        assert r.returncode == 0 and len(lines) >= 2, (r.returncode, r.stdout, r.stderr)
        return float(lines[0]), float(lines[1])

    def wait_settled(self, seconds=60):
        """Waits until p reads the same across two ticks, twice in a row (a
        moving axis changes its reading every idle tick at these speeds);
        returns the reading."""
        deadline = time.monotonic() + seconds
        last = self.position()
        same = 0
        while time.monotonic() < deadline:
            self.wait_for_ticks(1)
            now = self.position()
            same = same + 1 if now == last else 0
            if same == 2:
                return now
            last = now
        raise AssertionError("rotor still moving after %s s: %s" % (seconds, last))


class Client(LineClient):
    """A raw rotctld/rigctld client, closed after each test."""

    opened = []  # closed by close_all() after each test

    def __init__(self, port):
        super().__init__(port)
        Client.opened.append(self)

    @classmethod
    def close_all(cls):
        for c in cls.opened:
            c.close()
        cls.opened = []


class DaemonTest(unittest.TestCase):
    extra = ()
    settings = SETTINGS

    def setUp(self):
        self.z = Zazod(settings=self.settings, extra=self.extra)
        self.addCleanup(self.z.cleanup)
        self.addCleanup(self.check_clean_exit)

    def check_clean_exit(self):
        # Whatever a test did, the daemon survived it and shuts down cleanly
        # (a sanitizer report would make it exit non-zero too).
        self.assertEqual(self.z.stop(), 0, self.z.log())
        self.assertNotIn("Sanitizer", self.z.log())
        self.assertIn("driver closed; relays off", self.z.log())


class RotorTest(DaemonTest):
    def test_one_shot_goto_drives_there_and_stays(self):
        r = self.z.rotctl("P", "40", "20")
        self.assertEqual(r.returncode, 0, r.stderr)
        az, el = self.z.wait_settled()
        self.assertLessEqual(azimuth_error(az, 40), AZ_TOLERANCE, (az, el))
        self.assertLessEqual(abs(el - 20), EL_TOLERANCE, (az, el))
        # A one-shot target is no tracking session: no park after ParkTime
        # (2 s), nor a move in the ticks after it.
        self.z.wait_for_ticks(4)
        self.assertEqual(self.z.position(), (az, el))
        self.assertNotIn("parking", self.z.log())

    def test_handshake_and_info(self):
        r = self.z.rotctl("_")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Zelmoor rotor", r.stdout)
        # rotctl checks P against the limits dump_state gave it.
        r = self.z.rotctl("P", "40", "200")
        self.assertIn("range problem", r.stderr + r.stdout)
        c = Client(self.z.rot_port)
        self.assertEqual(c.ask(b"+\\dump_state\n", 11)[-1], "RPRT 0")
        self.assertEqual(c.ask(b"\\dump_state\n", 9)[5], "max_el=180.000000")


class CalibratedTest(DaemonTest):
    # What the wizard saves after calibrating the elevation to 0..88.
    settings = SETTINGS.replace("[ZLM Setup]\n", "[ZLM Setup]\nElevDegDn=0\nElevDegUp=88\n")

    def test_limits_follow_the_calibrated_elevation(self):
        c = Client(self.z.rot_port)
        self.assertEqual(c.ask(b"\\dump_state\n", 9)[5], "max_el=88.000000")
        self.assertEqual(c.ask(b"P 10 120\n", 1), ["RPRT -1"])
        self.assertEqual(c.ask(b"P 10 88\n", 1), ["RPRT 0"])
        r = self.z.rotctl("P", "10", "89")
        self.assertIn("range problem", r.stderr + r.stdout)
        r = subprocess.run([ARGS.zazo, "--rotor-port", str(self.z.rot_port), "rotor", "goto",
                            "10", "120"], capture_output=True, text=True, timeout=20)
        self.assertNotEqual(r.returncode, 0)
        self.assertEqual(r.stderr, "zazo: elevation 120 is outside the rotor's calibrated range, "
                                   "0 to 88 degrees\n")


class TrackingTest(DaemonTest):
    def test_gpredict_rotor_cycle_gets_each_reply_in_one_recv(self):
        c = Client(self.z.rot_port)
        for _ in range(3):
            c.send(b"P 180.00 45.00\n")
            c.sock.settimeout(5)
            self.assertEqual(c.sock.recv(128), b"RPRT 0\n")
            c.send(b"p\n")
            reply = c.sock.recv(128).decode()
            self.assertRegex(reply, r"^-?\d+\.\d\d\n-?\d+\.\d\d\n$")
        c.send(b"S\n")
        self.assertEqual(c.sock.recv(128), b"RPRT 0\n")


    def test_tracker_leaving_makes_the_driver_park(self):
        t = Client(self.z.rot_port)
        self.assertEqual(t.ask(b"P 30.00 10.00\n", 1), ["RPRT 0"])
        time.sleep(0.1)
        self.assertEqual(len(t.ask(b"p\n", 2)), 2)
        self.assertEqual(t.ask(b"P 30.00 10.00\n", 1), ["RPRT 0"])  # the second target: tracking
        self.assertEqual(t.ask(b"\\get_status\n", 1), ["TRACKING"])
        self.z.wait_for_log("tracking started", 5)
        t.close()  # Gpredict closed mid-pass
        self.z.wait_for_log("tracking ended", 5)
        # ParkTime is 2 s; then the rotor drives to ParkAzim/ParkElev = 200/5.
        deadline = time.monotonic() + 40
        while time.monotonic() < deadline:
            az, el = self.z.position()
            if azimuth_error(az, 200) <= AZ_TOLERANCE and abs(el - 5) <= EL_TOLERANCE:
                break
            time.sleep(0.5)
        else:
            self.fail("not parked: %s %s\n%s" % (az, el, self.z.log()))

    def test_stop_ends_tracking_and_parks(self):
        t = Client(self.z.rot_port)
        for _ in range(3):
            self.assertEqual(t.ask(b"P 20.00 0.00\n", 1), ["RPRT 0"])
            self.assertEqual(len(t.ask(b"p\n", 2)), 2)
        self.assertEqual(t.ask(b"S\n", 1), ["RPRT 0"])  # Gpredict's disengage
        self.assertEqual(t.ask(b"\\get_status\n", 1), ["IDLE"])
        t.send(b"q\n")
        self.assertTrue(t.closed_by_server())
        self.z.wait_for_log("stopped by a client; parking at 200/5 in 2 s", 5)
        deadline = time.monotonic() + 40
        while time.monotonic() < deadline:
            az, el = self.z.position()
            if azimuth_error(az, 200) <= AZ_TOLERANCE:
                break
            time.sleep(0.5)
        else:
            self.fail("not parked: %s %s" % (az, el))
        self.z.wait_for_log("rotor: parking at 200/5: ParkTime 2 s after tracking ended "
                            "(stopped by a client)", 5)

    def test_a_goto_after_a_stop_is_not_undone_by_the_park(self):
        t = Client(self.z.rot_port)
        for _ in range(2):
            self.assertEqual(t.ask(b"P 20.00 0.00\n", 1), ["RPRT 0"])
        self.assertEqual(t.ask(b"S\n", 1), ["RPRT 0"])
        self.z.wait_for_log("stopped by a client; parking at 200/5 in 2 s", 5)
        r = self.z.rotctl("P", "60", "10")  # a one-shot goto while the park is pending
        self.assertEqual(r.returncode, 0, r.stderr)
        az, el = self.z.wait_settled()
        self.assertLessEqual(azimuth_error(az, 60), AZ_TOLERANCE, (az, el))
        # Past ParkTime (2 s) and a few ticks more, the rotor is still there.
        time.sleep(2.5)
        self.z.wait_for_ticks(3)
        self.assertEqual(self.z.position(), (az, el))
        self.assertNotIn("rotor: parking at 200/5:", self.z.log())


class RadioTest(DaemonTest):
    def test_split_frequencies_reach_each_radios_uart(self):
        r = self.z.rigctl("-", stdin="S 1 VFOB\nI 145950000\nF 435000000\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        # Port A: the transmit radio's Open, FreqTX, BCD4 of 145.95 MHz.
        self.assertEqual(self.z.bytes_of(self.z.port_a), bytes.fromhex("AA 01 14 59 50 00"))
        # Port B: Open, FreqRX, BCD5I of 435 MHz, AfterRX.
        self.assertEqual(self.z.bytes_of(self.z.port_b),
                         bytes.fromhex("BB FE FE 00 E0 05 00 00 00 35 04 FD"))
        r = self.z.rigctl("f")
        self.assertEqual(r.stdout.split()[0], "435000000")

    def test_gpredict_duplex_cycle_gets_each_reply_in_one_recv(self):
        # Gpredict 2.3's Duplex radio: S 1 VFOA on engage, then every cycle
        # t f F f i I i, each answered by exactly one recv() of its reply.
        c = Client(self.z.rig_port)
        # A satellite pass: downlink 435.8 MHz (the receive radio), uplink
        # 145.89 MHz (the transmit radio), Doppler-shifted each cycle.
        expect = [(b"S 1 VFOA\n", b"RPRT 0\n"), (b"t\n", b"RPRT -11\n"),
                  (b"f\n", b"0\n"), (b"F  435800000\n", b"RPRT 0\n"),
                  (b"f\n", b"435800000\n"), (b"i\n", b"0\n"),
                  (b"I  145890000\n", b"RPRT 0\n"), (b"i\n", b"145890000\n"),
                  (b"\x8b\n", b"RPRT -11\n"), (b"AOS\n", b"RPRT -11\n"),
                  (b"F  435799000\n", b"RPRT 0\n"), (b"I  145891019\n", b"RPRT 0\n")]
        for request, reply in expect:
            c.send(request)
            c.sock.settimeout(5)
            self.assertEqual(c.sock.recv(128), reply, request)
        # Split on and no uplink yet: the F was kept, nothing reached a radio
        # until the I; then both frequencies went out with every change.
        self.assertEqual(self.z.bytes_of(self.z.port_a), bytes.fromhex(
            "AA" "01 14 58 90 00" "01 14 58 90 00" "01 14 58 91 01"))
        rx = "FE FE 00 E0 05 %s FD"
        self.assertEqual(self.z.bytes_of(self.z.port_b), bytes.fromhex(
            "BB" + rx % "00 00 80 35 04" + rx % "00 90 79 35 04" + rx % "00 90 79 35 04"))
        c.send(b"q\n")
        self.assertEqual(c.sock.recv(128), b"RPRT 0\n")
        self.assertTrue(c.closed_by_server())

    def test_modes_follow_the_frequencies(self):
        self.z.rigctl("-", stdin="S 1 VFOB\nI 145950000\nF 435000000\nM FM 0\nX USB 0\n")
        # M with split on and no X yet: the receiver's FM only (the
        # transmitter gets code 0, no macro); then X: both sides again.
        self.assertEqual(self.z.bytes_of(self.z.port_a), bytes.fromhex("AA 01 14 59 50 00 F2"))
        self.assertEqual(self.z.bytes_of(self.z.port_b),
                         bytes.fromhex("BB FE FE 00 E0 05 00 00 00 35 04 FD E1 E1"))
        r = self.z.rigctl("m")
        self.assertEqual(r.stdout.split()[:2], ["FM", "15000"])

    def test_a_frequency_no_radio_serves_is_an_error_and_a_log_line(self):
        c = Client(self.z.rig_port)
        self.assertEqual(c.ask(b"F 14250000\n", 1), ["RPRT -1"])
        self.assertEqual(c.ask(b"F 1296000000\n", 1), ["RPRT -9"])
        # The log is written behind the replies.
        self.z.wait_for_log("no radio slot serves receive", 5)
        log = self.z.log()
        self.assertIn("set_freq 14250000 Hz refused: no radio band", log)
        self.assertIn("no radio slot serves receive 1296.000000 MHz (1200 MHz)", log)
        self.assertEqual(self.z.bytes_of(self.z.port_a), b"")
        r = self.z.rigctl("F", "14250000")
        self.assertIn("Invalid parameter", r.stderr + r.stdout)

    def test_power_off_closes_the_radios(self):
        self.z.rigctl("-", stdin="I 145950000\nS 1 VFOB\nF 435000000\n")
        r = self.z.rigctl("set_powerstat", "0")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(self.z.bytes_of(self.z.port_a).endswith(b"\xcc"),
                        self.z.bytes_of(self.z.port_a).hex())
        self.assertEqual(self.z.rigctl("f").stdout.split()[0], "0")


class BadInputTest(DaemonTest):
    CASES = [
        # (bytes sent, reply lines expected)
        (b"P " + b"9" * 2000 + b" 10\n", ["RPRT -8"]),          # over 1 KiB
        (b"\\" + b"a" * 2000 + b"\n", ["RPRT -8"]),             # hamlib 4.5.4 dies on this
        (b"\\" + b"a" * 1000 + b"\n", ["RPRT -4"]),             # long unknown name
        (b"x" * 100000 + b"\n", ["RPRT -8"]),                   # 100 kB of one line
        (b"p\x00\n", ["RPRT -1"]),                              # NUL
        (b"\x01\x02\x03\xff\n", ["RPRT -1"]),                   # binary
        (b"\xfe\xfd\n", ["RPRT -4"]),                           # non-ASCII command
        (b"Z\n", ["RPRT -4"]),                                  # unknown command
        (b"\\foo_bar\n", ["RPRT -4"]),
        (b"P\n", ["RPRT -1"]),                                  # missing arguments
        (b"P 90\n", ["RPRT -1"]),
        (b"P abc 10\n", ["RPRT -1"]),                           # non-numeric
        (b"P 90 4x5\n", ["RPRT -1"]),
        (b"P 1000 45\n", ["RPRT -1"]),                          # out of range
        (b"+P 1000 45\n", ["set_pos: 1000 45", "RPRT -1"]),
    ]

    def test_each_bad_line_gets_its_error_and_a_second_client_is_still_served(self):
        bad = Client(self.z.rot_port)
        good = Client(self.z.rot_port)
        for data, expected in self.CASES:
            with self.subTest(data=data[:40]):
                self.assertEqual(bad.ask(data, len(expected)), expected)
                self.assertEqual(len(good.ask(b"p\n", 2)), 2)
        # The bad client itself still works, and the daemon is alive.
        self.assertEqual(len(bad.ask(b"p\n", 2)), 2)
        self.assertEqual(self.z.rotctl("p").returncode, 0)

    def test_rigctld_bad_lines(self):
        bad = Client(self.z.rig_port)
        good = Client(self.z.rig_port)
        for data, expected in [(b"F " + b"1" * 5000 + b"\n", ["RPRT -8"]),
                               (b"F abc\n", ["RPRT -1"]), (b"F\n", ["RPRT -1"]),
                               (b"M USB\n", ["RPRT -1"]), (b"S 1 2\n", ["RPRT -1"]),
                               (b"M USB 1000001\n", ["RPRT -1"]),  # passband over 1 MHz
                               (b"X FM 1000001\n", ["RPRT -1"]),
                               (b"M USB ++5\n", ["RPRT -1"]), (b"F +-5\n", ["RPRT -1"]),
                               (b"9\n", ["RPRT -4"]), (b"AOS\n", ["RPRT -11"]),
                               (b"F 145800000\x00\n", ["RPRT -1"])]:
            with self.subTest(data=data[:40]):
                self.assertEqual(bad.ask(data, len(expected)), expected)
                self.assertEqual(good.ask(b"\\chk_vfo\n", 1), ["0"])
        self.assertEqual(self.z.bytes_of(self.z.port_a), b"")

    def test_numbers_take_a_leading_plus_sign_as_in_hamlib(self):
        rot = Client(self.z.rot_port)
        rig = Client(self.z.rig_port)
        self.assertEqual(rot.ask(b"P +10 +20\n", 1), ["RPRT 0"])
        self.assertEqual(rot.ask(b"+P +10.5 +20\n", 2), ["set_pos: +10.5 +20", "RPRT 0"])
        # Answered as without the sign (no radio serves here: -9, not -1).
        for plus, plain in [(b"F +145800000\n", b"F 145800000\n"),
                            (b"M FM +15000\n", b"M FM 15000\n")]:
            with self.subTest(line=plus):
                self.assertEqual(rig.ask(plus, 1), rig.ask(plain, 1))
                self.assertNotEqual(rig.ask(plus, 1), ["RPRT -1"])

    def test_half_line_at_disconnect_does_nothing(self):
        good = Client(self.z.rot_port)
        before = self.z.position()
        half = Client(self.z.rot_port)
        half.send(b"P 300 60")
        half.close()
        self.z.wait_for_log("dropped a half line of 8 bytes", 5)
        self.assertEqual(len(good.ask(b"p\n", 2)), 2)
        self.z.wait_for_ticks(1)
        self.assertEqual(self.z.position(), before)
        self.assertEqual(self.z.proc.poll(), None)


class LimitsTest(DaemonTest):
    extra = ("--max-clients", "2", "--idle-timeout", "1")

    def test_clients_are_bounded_and_idle_ones_closed(self):
        a = Client(self.z.rot_port)
        b = Client(self.z.rot_port)
        self.assertEqual(len(a.ask(b"p\n", 2)), 2)
        self.assertEqual(len(b.ask(b"p\n", 2)), 2)
        c = Client(self.z.rot_port)
        self.assertTrue(c.closed_by_server())
        self.z.wait_for_log("2 clients already connected", 5)
        # Both go idle and are closed after about a second.
        self.assertTrue(a.closed_by_server(4))
        self.assertTrue(b.closed_by_server(4))
        self.z.wait_for_log("disconnected (idle timeout)", 5)
        d = Client(self.z.rot_port)
        self.assertEqual(len(d.ask(b"p\n", 2)), 2)


class CliTest(DaemonTest):
    def zazo(self, *args, timeout=60):
        return subprocess.run([ARGS.zazo, "--rotor-port", str(self.z.rot_port), "--radio-port",
                               str(self.z.rig_port)] + list(args),
                              capture_output=True, text=True, timeout=timeout)

    def test_goto_wait_returns_where_the_rotor_stopped(self):
        r = self.zazo("rotor", "goto", "30", "15", "--wait", "--tolerance", str(AZ_TOLERANCE))
        self.assertEqual(r.returncode, 0, r.stderr)
        printed = re.fullmatch(r"rotor at az (\d+) el (-?\d+)\n", r.stdout)
        self.assertTrue(printed, r.stdout)
        # It had stopped: the position stays the one printed.
        self.assertEqual(self.z.wait_settled(), tuple(float(v) for v in printed.groups()))
        r = self.zazo("rotor", "position")
        self.assertEqual(r.returncode, 0, r.stderr)
        az, el = (float(v) for v in r.stdout.split())
        self.assertLessEqual(azimuth_error(az, 30), AZ_TOLERANCE)
        r = self.zazo("status")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertRegex(r.stdout, r"rotor: azimuth \d+, elevation -?\d+, IDLE")

    def test_stop_stops_the_rotor_and_park_drives_to_the_park_position(self):
        self.assertEqual(self.zazo("rotor", "goto", "200", "60").returncode, 0)
        start = self.z.position()
        self.z.wait_for_ticks(2)
        self.assertNotEqual(self.z.position(), start)  # under way
        r = self.zazo("rotor", "stop")
        self.assertEqual(r.returncode, 0, r.stderr)
        az, el = self.z.wait_settled()
        self.assertGreater(abs(el - 60), EL_TOLERANCE, (az, el))  # stopped well short
        r = self.zazo("rotor", "park")
        self.assertEqual(r.returncode, 0, r.stderr)
        az, el = self.z.wait_settled()
        # ParkAzim=200, ParkElev=5 in SETTINGS.
        self.assertLessEqual(azimuth_error(az, 200), AZ_TOLERANCE, (az, el))
        self.assertLessEqual(abs(el - 5), EL_TOLERANCE, (az, el))

    def test_radio_commands(self):
        self.assertEqual(self.zazo("radio", "freq", "--rx", "435000000", "--tx",
                                   "145950000").returncode, 0)
        self.assertEqual(self.z.bytes_of(self.z.port_a), bytes.fromhex("AA 01 14 59 50 00"))
        r = self.zazo("radio", "mode", "--rx", "FM", "--tx", "USB")
        self.assertEqual(r.returncode, 0, r.stderr)
        r = self.zazo("status")
        self.assertIn("receive 435000000 Hz FM 15000, transmit 145950000 Hz USB 2400, split on",
                      r.stdout)
        r = self.zazo("radio", "freq", "--rx", "14250000")
        self.assertNotEqual(r.returncode, 0)
        self.assertEqual(len(r.stderr.strip().splitlines()), 1, r.stderr)
        self.assertIn("lies in no radio band (144-148, 420-450, 1240-1300, 2300-2450 MHz)",
                      r.stderr)
        r = self.zazo("radio", "close")
        self.assertEqual(r.returncode, 0, r.stderr)
        # The transmit radio's Close macro went out on its UART.
        self.assertEqual(self.z.bytes_of(self.z.port_a), bytes.fromhex("AA 01 14 59 50 00 F2 F2 CC"))
        # 1296 MHz is a radio band, but no slot of SETTINGS serves it: the
        # CLI says so, and what to do, in one line.
        r = self.zazo("radio", "freq", "--rx", "1296000000")
        self.assertNotEqual(r.returncode, 0)
        self.assertEqual(r.stderr.strip().splitlines(), [
            "zazo: no radio slot serves 1296 MHz: choose a radio and its bands in Setup "
            "('F 1296000000': RPRT -9)"])

    def test_receive_alone_changes_only_the_receive_side(self):
        r = self.zazo("radio", "freq", "--rx", "435000000", "--tx", "145950000")
        self.assertEqual(r.returncode, 0, r.stderr)
        # Split must not be turned off on the way, which would give the
        # transmitter the receive frequency.
        self.assertEqual(self.zazo("radio", "mode", "--rx", "FM").returncode, 0)
        for rx in ("435100000", "435200000"):
            r = self.zazo("radio", "freq", "--rx", rx)
            self.assertEqual(r.returncode, 0, r.stderr)
            got = json.loads(self.zazo("--json", "radio", "get").stdout)
            self.assertEqual((got["receive"]["hz"], got["transmit"]["hz"], got["split"]),
                             (int(rx), 145950000, True))
        self.assertEqual(self.zazo("radio", "close").returncode, 0)
        # With no transmit frequency yet, split goes off: the transmitter
        # would take the receive frequency (SETTINGS has no 430 MHz
        # transmitter, so only the receiver is tuned).
        r = self.zazo("radio", "freq", "--rx", "435000000")
        self.assertEqual(r.returncode, 0, r.stderr)
        got = json.loads(self.zazo("radio", "get", "--json").stdout)
        self.assertEqual((got["receive"]["hz"], got["split"]), (435000000, False))

    def test_reads_print_json(self):
        self.assertEqual(self.zazo("radio", "freq", "--rx", "435000000", "--tx",
                                   "145950000").returncode, 0)
        self.assertEqual(self.zazo("radio", "mode", "--rx", "FM", "--tx", "USB").returncode, 0)
        status = json.loads(self.zazo("status", "--json").stdout)
        self.assertEqual(status["radio"], {
            "receive": {"hz": 435000000, "mode": "FM", "passband": 15000},
            "transmit": {"hz": 145950000, "mode": "USB", "passband": 2400}, "split": True})
        self.assertEqual(status["rotor"]["status"], "IDLE")
        position = json.loads(self.zazo("rotor", "position", "--json").stdout)
        self.assertEqual(set(position), {"azimuth", "elevation"})
        self.assertEqual((position["azimuth"], position["elevation"]),
                         (status["rotor"]["azimuth"], status["rotor"]["elevation"]))

    def test_a_reply_that_is_not_the_protocols_is_an_error_that_shows_it(self):
        def serve(answer):
            """A loopback server that answers every connection with `answer`."""
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(4)
            listener.settimeout(20)

            def run():
                try:
                    while True:
                        conn, _ = listener.accept()
                        conn.recv(64)
                        conn.sendall(answer)
                        conn.close()
                except OSError:
                    pass
            threading.Thread(target=run, daemon=True).start()
            self.addCleanup(listener.close)
            return listener.getsockname()[1]
        cases = [
            ("the page's port", self.z.http_port, ["rotor", "position"],
             "answered 'p' with 'HTTP/1.1 400 Bad Request\\r"),
            ("garbage", serve(b"garbage\n"), ["rotor", "position"],
             "answered 'p' with 'garbage'"),
            ("a number then garbage", serve(b"12.00\n\xff\x01\n"), ["rotor", "position"],
             "answered 'p' with '12.00\\n\\xFF\\x01'"),
            ("garbage to a radio read", serve(b"no\n"), ["radio", "get"],
             "answered 's' with 'no'"),
            ("garbage before a mode", serve(b"maybe\nVFOA\n"), ["radio", "mode", "--rx", "FM"],
             "answered 's' with 'maybe\\nVFOA'"),
        ]
        for name, port, args, shown in cases:
            with self.subTest(name):
                r = subprocess.run([ARGS.zazo, "--port", str(port), "--timeout", "2"] + args,
                                   capture_output=True, text=True, timeout=20)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn(shown, r.stderr)
                self.assertIn("which is not a", r.stderr)

    def test_usage_errors_exit_2(self):
        for args in (["rotor", "goto", "abc", "1"], [], ["--bogus", "status"],
                     ["radio", "mode", "--rx", "AM"], ["rotor", "spin"]):
            with self.subTest(args=args):
                r = self.zazo(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(len(r.stderr.strip().splitlines()), 1, r.stderr)
        self.assertIn("2 for a command line that is not one", self.zazo("--help").stdout)

    def test_errors_are_one_line_and_non_zero(self):
        with refused_port() as port:
            r = subprocess.run([ARGS.zazo, "--port", str(port), "rotor", "position"],
                               capture_output=True, text=True, timeout=10)
        self.assertNotEqual(r.returncode, 0)
        self.assertEqual(r.stderr.strip().splitlines(),
                         ["zazo: cannot connect to 127.0.0.1:%d: connection refused "
                          "(is zazod running?)" % port])
        for args, reason in [(("abc", "1"), "Could not convert: AZ = abc"),
                             (("500", "0"), "azimuth 500 is outside the range the rotor takes, "
                                            "-180 to 450 degrees"),
                             (("10", "181"), "elevation 181 is outside the rotor's calibrated "
                                             "range, 0 to 180 degrees")]:
            with self.subTest(args=args):
                r = self.zazo("rotor", "goto", *args)
                self.assertNotEqual(r.returncode, 0)
                self.assertEqual(len(r.stderr.strip().splitlines()), 1, r.stderr)
                self.assertIn(reason, r.stderr)


class LifecycleTest(unittest.TestCase):
    def test_sigterm_closes_the_driver_and_exits_zero(self):
        z = Zazod()
        self.addCleanup(z.cleanup)
        t = Client(z.rot_port)
        t.ask(b"P 10 0\n", 1)
        t.ask(b"P 10 0\n", 1)  # tracking
        self.assertEqual(z.stop(), 0)
        log = z.log()
        self.assertIn("SIGTERM: stopping", log)
        self.assertIn("tracking ended", log)
        self.assertIn("driver closed; relays off", log)

    def test_the_process_keeps_its_name_and_each_thread_has_its_own(self):
        # killall and ps see the main thread's name; ps -L every thread's.
        z = Zazod()
        self.addCleanup(z.cleanup)
        task = "/proc/%d/task" % z.proc.pid
        with open("/proc/%d/comm" % z.proc.pid) as f:
            self.assertEqual(f.read().strip(), "zazod")
        names = []
        for tid in os.listdir(task):
            with open(os.path.join(task, tid, "comm")) as f:
                names.append(f.read().strip())
        for name in ("zazod-driver", "zazod-tick", "zazod-log"):
            self.assertEqual(names.count(name), 1, names)
        self.assertTrue(any(n.startswith("zazod-net-") for n in names), names)
        self.assertEqual(z.stop(), 0, z.log())
        self.assertIn("driver closed; relays off", z.log())

    def test_sigint_too(self):
        z = Zazod()
        self.addCleanup(z.cleanup)
        z.proc.send_signal(signal.SIGINT)
        self.assertEqual(z.wait_for_exit(20), 0)
        self.assertIn("SIGINT: stopping", z.log())

    def test_first_start_runs_the_readme_commands_on_the_demo_profile(self):
        z = Zazod(write_settings=False)
        self.addCleanup(z.cleanup)
        self.assertIn("no settings file yet: running on the demo profile", z.log())
        self.assertIn("nothing is written until a save from the setup page creates %s" %
                      os.path.join(z.config, "zlmdrv.ini"), z.log())
        for command in (["radio", "freq", "--rx", "435000000", "--tx", "145950000"],
                        ["radio", "mode", "--rx", "FM"], ["rotor", "position"], ["status"]):
            r = subprocess.run([ARGS.zazo, "--rotor-port", str(z.rot_port), "--radio-port",
                                str(z.rig_port)] + command,
                               capture_output=True, text=True, timeout=30)
            self.assertEqual(r.returncode, 0, (command, r.stderr))
        # The example's Yaesu transmits on Port A (CAT on, satellite mode,
        # then 145.95 MHz), its Icom receives on Port B (CI-V, 435 MHz).
        self.assertTrue(z.bytes_of(z.port_a).startswith(bytes.fromhex(
            "00 00 00 00 00 00 00 00 00 4E 14 59 50 00 21")), z.bytes_of(z.port_a).hex())
        self.assertTrue(z.bytes_of(z.port_b).startswith(bytes.fromhex(
            "FE FE 60 E0 07 FD FE FE 60 E0 05 00 00 00 35 04 FD")), z.bytes_of(z.port_b).hex())
        self.assertEqual(os.listdir(z.config), [])  # nothing saved, nothing written

    def test_busy_port_is_a_clear_error(self):
        z = Zazod()
        self.addCleanup(z.cleanup)
        r = subprocess.run([ARGS.zazod, "--library", ARGS.library, "--config-dir", z.config,
                            "--rotctld-port", str(z.rot_port), "--rigctld-port", "0",
                            "--http-port", "0"],
                           capture_output=True, text=True, timeout=20)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("cannot listen on 127.0.0.1:%d" % z.rot_port, r.stderr)

    def test_isa_board_without_privilege_fails_clearly(self):
        cmd = [ARGS.zazod, "--library", ARGS.library, "--board", "isa",
               "--config-dir", tempfile.gettempdir() + "/zazod-it-none",
               "--rotctld-port", "0", "--rigctld-port", "0", "--http-port", "0"]
        if os.geteuid() == 0:
            # Never let a test reach the real ports: run it as nobody, whose
            # ioperm is refused.
            setpriv = shutil.which("setpriv")
            if setpriv is None:
                self.skipTest("running as root without setpriv")
            cmd = [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups",
                   "--inh-caps=-all", "--bounding-set=-all"] + cmd
        r = subprocess.run(cmd, capture_output=True, text=True, timeout=20)
        self.assertNotEqual(r.returncode, 0)
        lines = [l for l in strip_log_prefixes(r.stderr).splitlines()
                 if l.startswith("zazod: --board isa")]
        self.assertEqual(len(lines), 1, r.stderr)
        self.assertNotIn("listening", r.stderr)  # no silent fallback to the simulator


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--zazod", required=True)
    parser.add_argument("--zazo", required=True)
    parser.add_argument("--library", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
