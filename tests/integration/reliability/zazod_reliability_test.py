#!/usr/bin/env python3
"""zazod under faults, kills and load, on the simulated board.

FaultTest       the board's and the platform's faults (--sim-fault,
                --sim-jam-azimuth): each ends as the driver's failure
                handling says, and the daemon keeps serving.
ConfigDiskTest  settings saved into a read-only or full configuration
                directory (a private mount namespace: needs root).
CrashTest       SIGKILL during repeated saves never leaves a broken or
                mixed zlmdrv.ini, and zazod restarts on what the file holds.
SaveTest        a save is one replace of the file, keeps its form and a
                symbolic link, and one that misses the file (too large)
                is shown as failed.
NotAFileTest    a FIFO, device or directory as zlmdrv.ini, at start or
                swapped in while zazod runs, blocks nothing.
LoadTest        several rotctld and rigctld clients at once while a tracker
                keeps the 250 ms tick running on the real timer thread; in
                preset tsan this is the ThreadSanitizer run.

Every daemon runs on 127.0.0.1 ports of the kernel's choosing (read from the
file zazod writes once it listens) with a temporary configuration directory
and is stopped by its process id; every wait is for a condition, with a
generous bound.
"""
import argparse
import base64
import ctypes
import ctypes.util
import json
import os
import random
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from zazod_process import DaemonProcess, azimuth_error, port_file_args  # noqa: E402

ARGS = None
SKIP = 77  # ctest's SKIP_RETURN_CODE for this suite

def summary_of(log):
    """The key=value fields of zazod's exit summary of the simulated board."""
    m = re.search(r"simulated board at exit: (.*)", log)
    assert m, "no summary of the simulated board in:\n" + log
    return dict(field.split("=", 1) for field in m.group(1).split())


def parse_ini(text):
    """{section: {key: [values]}}, keeping duplicates; raises on a bad line."""
    sections = {}
    current = None
    for number, line in enumerate(text.split("\n")[:-1], 1):
        if line == "" or line.startswith(";"):
            continue
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], {})
            continue
        if "=" not in line or current is None:
            raise ValueError("line %d does not parse: %r" % (number, line))
        key, value = line.split("=", 1)
        current.setdefault(key, []).append(value)
    return sections


def namespace_available():
    """Whether this process may mount in a private mount namespace."""
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        return False
    r = subprocess.run(["unshare", "-m", "--propagation", "private", "true"],
                       capture_output=True, timeout=10)
    return r.returncode == 0


class Zazod(DaemonProcess):
    """One zazod with its own ports. `wrap` runs it under another command
    that ends by exec'ing it (so the process id stays zazod's)."""

    def __init__(self, config, extra=(), wrap=(), env=None, start_timeout=30):
        self.config = config
        fd, self.log_path = tempfile.mkstemp(prefix="zazod-rel-", suffix=".log")
        os.close(fd)
        self.port_file = self.log_path + ".ports"
        self.log_file = open(self.log_path, "wb")
        cmd = list(wrap) + [ARGS.zazod, "--library", ARGS.library, "--config-dir", config] + \
            port_file_args(self.port_file) + list(extra)
        self.proc = subprocess.Popen(cmd, stdout=self.log_file, stderr=self.log_file,
                                     env=env)
        self.wait_for_ports(self.port_file, start_timeout)

    def settings_path(self):
        """zlmdrv.ini as zazod sees it (through its own mount namespace)."""
        return "/proc/%d/root%s/zlmdrv.ini" % (self.proc.pid, os.path.abspath(self.config))

    def kill(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
        self.proc.wait(10)
        if not self.log_file.closed:
            self.log_file.close()

    def cleanup(self):
        if self.proc.poll() is None:
            self.kill()
        if not self.log_file.closed:
            self.log_file.close()
        os.unlink(self.log_path)
        if os.path.exists(self.port_file):
            os.unlink(self.port_file)


class Client:
    """A raw rotctld/rigctld client: one request, a known number of lines."""

    def __init__(self, port, timeout=10):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.timeout = timeout
        self.buf = b""

    def ask(self, line, n=1):
        self.sock.sendall(line.encode() + b"\n")
        deadline = time.monotonic() + self.timeout
        while self.buf.count(b"\n") < n:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no reply to %r within %s s, have %r" %
                                     (line, self.timeout, self.buf))
            self.sock.settimeout(left)
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError("closed by the server after %r, have %r" % (line, self.buf))
            self.buf += chunk
        parts = self.buf.split(b"\n")
        self.buf = b"\n".join(parts[n:])
        return [p.decode("latin-1") for p in parts[:n]]

    def position(self):
        az, el = self.ask("p", 2)
        return float(az), float(el)

    def close(self):
        self.sock.close()


class PageSocket:
    """The setup page's WebSocket (RFC 6455 client frames, masked)."""

    def __init__(self, port, timeout=15):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.timeout = timeout
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET /ws HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nOrigin: http://127.0.0.1:%d\r\n"
                           "Sec-WebSocket-Key: %s\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n" % (port, port, key)).encode())
        self.buf = b""
        while b"\r\n\r\n" not in self.buf:
            self.buf += self._recv()
        head, self.buf = self.buf.split(b"\r\n\r\n", 1)
        assert head.startswith(b"HTTP/1.1 101"), head

    def _recv(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise AssertionError("the page's socket was closed by zazod")
        return chunk

    def _take(self, n):
        while len(self.buf) < n:
            self.buf += self._recv()
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def send(self, message):
        payload = json.dumps(message).encode()
        header = bytes([0x81])
        if len(payload) < 126:
            header += bytes([0x80 | len(payload)])
        else:
            header += bytes([0x80 | 126]) + struct.pack(">H", len(payload))
        mask = os.urandom(4)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def receive(self):
        """The next text message, as parsed JSON."""
        message = b""
        while True:
            b0, b1 = self._take(2)
            length = b1 & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._take(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._take(8))[0]
            payload = self._take(length)
            opcode = b0 & 0x0F
            if opcode == 8:
                raise AssertionError("zazod closed the page's socket: %r" % payload)
            if opcode in (0, 1):
                message += payload
                if b0 & 0x80:
                    return json.loads(message.decode())

    def wait_for(self, predicate, what, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.sock.settimeout(max(0.1, deadline - time.monotonic()))
            m = self.receive()
            if m.get("type") == "error":
                raise AssertionError("the page got an error: %r" % m)
            result = predicate(m)
            if result:
                return result
        raise AssertionError("no %s within %s s" % (what, seconds))

    def open_setup(self):
        """Presses Setup; returns the setup dialog's frame."""
        self.send({"type": "setup"})

        def setup_frame(m):
            if m.get("type") != "dialogs":
                return None
            for f in m["frames"]:
                if f.get("template") == 1000 and not f.get("ended"):
                    return f
            return None
        return self.wait_for(setup_frame, "setup dialog")

    def configure(self, edits):
        """Opens the setup dialog, types `edits` ({control id: text}) and
        presses OK; returns the notice the page shows afterwards."""
        frame = self.open_setup()
        for control, text in edits.items():
            self.send({"type": "text", "dialog": frame["handle"], "id": control, "text": text})
        self.send({"type": "command", "dialog": frame["handle"], "id": 1})
        # The first status after the dialog ended carries the page's notice.
        return self.wait_for(lambda m: m.get("type") == "status" and m.get("setup") == "closed"
                             and (m.get("notice") or "(none)"), "notice after OK")

    def setup_texts(self, controls):
        """Opens the setup dialog, reads the controls' texts and cancels."""
        frame = self.open_setup()
        texts = {c["id"]: c["text"] for c in frame["controls"] if c["id"] in controls}
        self.send({"type": "command", "dialog": frame["handle"], "id": 2})
        self.wait_for(lambda m: m.get("type") == "status" and m.get("setup") == "closed",
                      "setup closed after Cancel")
        return texts

    def close(self):
        self.sock.close()


class DaemonCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zazod-rel-")
        self.config = os.path.join(self.dir, "config")
        os.mkdir(self.config)
        self.daemons = []
        self.clients = []

    def tearDown(self):
        for c in self.clients:
            c.close()
        for z in self.daemons:
            z.cleanup()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, extra=(), **kwargs):
        z = Zazod(self.config, extra, **kwargs)
        self.daemons.append(z)
        return z

    def client(self, port):
        c = Client(port)
        self.clients.append(c)
        return c

    def write_settings(self, text):
        with open(os.path.join(self.config, "zlmdrv.ini"), "w") as f:
            f.write(text)

    def assert_clean_stop(self, z, seconds=30):
        """SIGTERM; zazod must exit 0 with no sanitizer report. Returns the
        simulated board's summary when there is one."""
        rc = z.stop(seconds)
        self.assertEqual(rc, 0, z.log()[-8000:])
        self.assertNotIn("ThreadSanitizer", z.log())
        self.assertNotIn("AddressSanitizer", z.log())
        self.assertNotIn("runtime error", z.log())
        return summary_of(z.log()) if "simulated board at exit" in z.log() else None

    def wait_settled(self, z, rot, seconds=60):
        """Waits until `rot` reads the same position across two ticks, twice
        in a row (a moving axis changes its reading every idle tick at these
        speeds); returns it."""
        deadline = time.monotonic() + seconds
        last = rot.position()
        same = 0
        while same < 2:
            if time.monotonic() > deadline:
                self.fail("rotor still moving after %s s: %s" % (seconds, last))
            z.wait_for_ticks(1)
            now = rot.position()
            same = same + 1 if now == last else 0
            last = now
        return last

    def assert_serving(self, z, position=True):
        """Both servers answer a fresh client (`position`: with a position;
        else refusing it, as for a rotor that nothing can move)."""
        rot = Client(z.rot_port)
        rig = Client(z.rig_port)
        try:
            if position:
                self.assertEqual(len(rot.position()), 2)
            else:
                self.assertEqual(rot.ask("p"), ["RPRT -9"])
            self.assertRegex(rot.ask("_")[0], r"Zelmoor")
            self.assertRegex(rig.ask("f")[0], r"^-?\d+$")
        finally:
            rot.close()
            rig.close()


# One radio on Port A for both directions on 144 MHz.
RADIO_ON_PORT_A = """[ZLM Setup]
Radio1=Rig
Radio1Port=0
Radio1Bands=0101

[Rig]
Frequency=BCD4
Open=\\AA
FreqTX=\\01
FreqRX=\\02
"""


class FaultTest(DaemonCase):
    def test_adc_that_never_finishes_is_read_anyway_and_not_reported(self):
        z = self.start(["--sim-fault", "adc-never-ready", "--sim-az-speed", "10"])
        rot = self.client(z.rot_port)
        self.assertEqual(rot.ask("P 30 0"), ["RPRT 0"])
        # Every reading is the data port read after the abandoned poll: the
        # rotor still goes to its target and stops there.
        settled = self.wait_settled(z, rot)
        self.assertLess(azimuth_error(settled[0], 30), 16, settled)
        self.assertEqual(rot.ask("s"), ["IDLE"])  # no stall, nothing reported
        self.assert_serving(z)
        s = self.assert_clean_stop(z)
        conversions = int(s["adc_conversions"])
        self.assertGreater(conversions, 4)
        # 1001 status reads per channel, none more: the bounded busy-wait.
        self.assertEqual(int(s["adc_status_reads"]), 1001 * conversions, s)
        self.assertEqual(s["latch"], "0x00")

    def test_uart_that_never_gets_ready_takes_each_byte_after_6001_polls(self):
        self.write_settings(RADIO_ON_PORT_A)
        port_a = os.path.join(self.dir, "port-a.bin")
        requests = ["F 145950000", "F 144300000"]

        # A healthy board first: the bytes these requests send.
        z = self.start(["--sim-port-a", port_a])
        rig = Client(z.rig_port)
        for r in requests:
            self.assertEqual(rig.ask(r), ["RPRT 0"])
        rig.close()
        self.assert_clean_stop(z)
        with open(port_a, "rb") as f:
            sent = len(f.read())
        self.assertGreater(sent, 8)
        # The wire-timed UART took every byte, none over one still sending.
        self.assertIn("simulated UARTs at exit (wire-timed): port_a_bytes=%d port_a_overruns=0 "
                      "port_b_bytes=0 port_b_overruns=0" % sent, z.log())

        z = self.start(["--sim-port-a", port_a, "--sim-fault", "uart-a-never-ready"])
        rig = self.client(z.rig_port)
        rot = self.client(z.rot_port)
        for r in requests:
            self.assertEqual(rig.ask(r), ["RPRT 0"])
            self.assertEqual(len(rot.position()), 2)  # rotctld answers meanwhile
        self.assertEqual(rig.ask("f"), ["144300000"])
        self.assert_serving(z)
        s = self.assert_clean_stop(z)
        # Every byte was written, after at least its 6001 status reads (and
        # two character times of the line), and lost on a line whose
        # transmitter never came up; Port B saw nothing.
        self.assertEqual(int(s["port_a_bytes"]), sent, s)
        self.assertGreaterEqual(int(s["port_a_status_reads"]), 6001 * sent, s)
        self.assertEqual(int(s["port_a_lost"]), sent, s)
        self.assertEqual(int(s["port_b_bytes"]), 0, s)
        with open(port_a, "rb") as f:
            self.assertEqual(f.read(), b"")

    def test_refused_timers_never_leave_a_relay_on(self):
        z = self.start(["--sim-fault", "refuse-timers"])
        tracker = self.client(z.rot_port)
        other = self.client(z.rot_port)
        # With no tick nothing can move the rotor: a target is refused, not
        # acknowledged, and the status is an error rather than IDLE or
        # TRACKING (a tracker's stream of targets included).
        for az, el in [(90, 30), (100, 35), (110, 40), (120, 45)]:
            self.assertEqual(tracker.ask("P %d %d" % (az, el)), ["RPRT -9"])
            self.assertEqual(other.ask("s"), ["RPRT -9"])
            self.assertEqual(other.ask("p"), ["RPRT -9"])  # no tick ever measured one
            time.sleep(0.3)
        self.assertEqual(other.ask("S"), ["RPRT 0"])
        self.assertEqual(other.ask("K"), ["RPRT -9"])
        # The log and the page say why.
        reason = "the platform refused the rotor's tick timer"
        z.wait_for_log("rotor: refusing targets", 10)
        lines = [l for l in z.log().splitlines() if "rotor: refusing targets" in l]
        self.assertEqual(lines, ["zazod: rotor: refusing targets: " + reason +
                                 ", so no relay can be switched on or off"], z.log())
        page = PageSocket(z.http_port)
        try:
            state = page.wait_for(lambda m: m.get("type") == "status" and m["state"], "status")
            self.assertIn("the rotor cannot move: " + reason, state)
        finally:
            page.close()
        time.sleep(1.5)
        self.assertNotIn("rotor: tracking started", z.log())
        self.assert_serving(z, position=False)
        s = self.assert_clean_stop(z)
        # Without a tick nothing would switch a relay off again, so none was
        # ever switched on; and no tick ever sampled the A/D: only the
        # enable's one reading of the two channels.
        for relay in ["az_right_on", "az_left_on", "el_up_on", "el_down_on"]:
            self.assertEqual(s[relay], "0", s)
        self.assertEqual(s["adc_conversions"], "2", s)
        self.assertEqual(s["latch"], "0x00", s)

    def test_rotor_jammed_half_way_stalls_and_is_reported(self):
        z = self.start(["--sim-jam-azimuth", "45", "--sim-az-speed", "10"])
        rot = self.client(z.rot_port)
        watcher = self.client(z.rot_port)
        self.assertEqual(rot.ask("P 90 0"), ["RPRT 0"])
        # Nine idle ticks without movement declare the stall.
        deadline = time.monotonic() + 25
        status = None
        while time.monotonic() < deadline:
            status = watcher.ask("s")[0]
            if "STALL_AZIM" in status:
                break
            time.sleep(0.3)
        self.assertEqual(status, "IDLE STALL_AZIM")
        self.assertEqual(watcher.ask("+s", 3), ["get_status:", "Status flags: IDLE STALL_AZIM", "RPRT 0"])
        az, el = watcher.position()
        self.assertLess(azimuth_error(az, 45), 4, az)
        # Held off after the stall: a new target does not restart the axis.
        # (From another connection: a second target from the same one would
        # start tracking, which reports an idle axis at its target.)
        self.assertEqual(self.client(z.rot_port).ask("P 90 0"), ["RPRT 0"])
        z.wait_for_ticks(1)
        self.assertLess(azimuth_error(watcher.position()[0], 45), 4)
        self.assert_serving(z)
        s = self.assert_clean_stop(z)
        self.assertEqual(s["azimuth_jammed"], "1", s)
        self.assertEqual(s["azimuth_heading"], "45.0", s)
        self.assertEqual(s["az_right_on"], "1", s)  # on once, never again
        self.assertEqual(s["latch"], "0x00", s)  # and off since the stall

    def test_rotor_jammed_while_tracking_stalls_and_stays_off(self):
        z = self.start(["--sim-jam-azimuth", "45", "--sim-az-speed", "10"])
        tracker = self.client(z.rot_port)
        watcher = self.client(z.rot_port)
        # A tracker's stream of targets: the driver samples every 250 ms, so
        # nine ticks without movement take about 2.25 s.
        deadline = time.monotonic() + 20
        status = None
        targets = 0
        while time.monotonic() < deadline:
            self.assertEqual(tracker.ask("P %d 0" % (90 + targets % 2)), ["RPRT 0"])
            targets += 1
            status = watcher.ask("s")[0]
            if "STALL_AZIM" in status:
                break
            time.sleep(0.25)
        self.assertEqual(status, "TRACKING STALL_AZIM")
        page = PageSocket(z.http_port)
        # Held off for 60 tracking ticks: further targets start nothing. The
        # stalled axis reports where it is, not the target it was sent to;
        # the elevation, at its target, reports the target.
        try:
            for n in range(8):
                self.assertEqual(tracker.ask("P %d 0" % (90 + n % 2)), ["RPRT 0"])
                self.assertEqual(watcher.ask("s"), ["TRACKING STALL_AZIM"])
                az, el = watcher.position()
                self.assertLess(azimuth_error(az, 45), 4, az)
                self.assertEqual(el, 0)
                time.sleep(0.25)
            rotor = page.wait_for(lambda m: m.get("type") == "status" and m["rotor"], "status")
            self.assertLess(azimuth_error(rotor["azimuth"], 45), 4, rotor)
            self.assertEqual(rotor["status"] & 0x2000, 0x2000, rotor)
        finally:
            page.close()
        self.assert_serving(z)
        s = self.assert_clean_stop(z)
        self.assertEqual(s["azimuth_jammed"], "1", s)
        self.assertEqual(s["azimuth_heading"], "45.0", s)
        self.assertEqual(s["az_right_on"], "1", s)  # stopped by the stall, never restarted


# Shell set-ups for a private mount namespace; $1 is the configuration
# directory, the rest the command to exec there (zazod keeps the pid).
READ_ONLY = 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"'
# A 64 KiB file system over the directory, holding a copy of its files and
# a filler that takes the rest.
FULL = ('d="$1"; shift; cp -a "$d/." "$SAVE_COPY" && '
        'mount -t tmpfs -o size=64k,mode=0755 tmpfs "$d" && cp -a "$SAVE_COPY/." "$d" && '
        '{ dd if=/dev/zero of="$d/filler" bs=4096 2>/dev/null; true; } && exec "$@"')


def in_namespace(script, directory):
    return ["unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh", directory]


SKEWS = (1002, 1003)  # the setup dialog's azimuth and elevation skew edits


def az_error(a, b):
    d = abs(a - b) % 360.0
    return 360.0 - d if d > 180.0 else d


class ReloadTest(DaemonCase):
    """SIGHUPs while the rotor moves or tracks: every move ends at its target
    (within the dead band), nothing starts the wrong way, and p never answers
    a position the rotor was not at. bench/run's reload row sends 500."""

    RELOADS = 20

    def reload_storm(self, z, reloads, gap):
        for _ in range(reloads):
            z.proc.send_signal(signal.SIGHUP)
            time.sleep(gap)
        deadline = time.monotonic() + 30
        while z.log().count("enabled again; clients stay connected") < reloads:
            if time.monotonic() > deadline:
                self.fail("reloads did not all finish:\n" + z.log()[-3000:])
            time.sleep(0.1)

    def test_a_reload_storm_while_tracking_ends_at_the_target(self):
        z = self.start(["--sim-az-speed", "30", "--sim-el-speed", "30"])
        tracker = self.client(z.rot_port)
        watcher = self.client(z.rot_port)
        target = (90.0, 45.0)
        for _ in range(2):
            self.assertEqual(tracker.ask("P %.1f %.1f" % target), ["RPRT 0"])
        self.wait_settled(z, watcher)
        seen = []
        done = threading.Event()

        def watch():
            c = Client(z.rot_port)
            try:
                while not done.is_set():
                    seen.append(c.position())
                    time.sleep(0.01)
            finally:
                c.close()

        def track():
            # Gpredict re-sends its target every cycle.
            while not done.is_set():
                tracker.ask("P %.1f %.1f" % target)
                time.sleep(0.25)

        threads = [threading.Thread(target=watch), threading.Thread(target=track)]
        for t in threads:
            t.start()
        try:
            self.reload_storm(z, self.RELOADS, 0.2)
            time.sleep(1.5)
        finally:
            done.set()
            for t in threads:
                t.join(10)
        self.assertIn("carried over tracking", z.log())
        self.assertGreater(len(seen), 50)
        # No runaway and no made-up 0/0: every reading stays by the target.
        worst = max(max(az_error(az, target[0]), abs(el - target[1])) for az, el in seen)
        self.assertLess(worst, 6.0, [p for p in seen if az_error(p[0], target[0]) > 6 or
                                     abs(p[1] - target[1]) > 6][:10])
        az, el = self.wait_settled(z, watcher)
        self.assertLess(az_error(az, target[0]), 4.0)
        self.assertLess(abs(el - target[1]), 4.0)
        self.assert_clean_stop(z)

    def test_a_one_shot_move_carries_on_through_reloads(self):
        # Slow enough that the idle tick (1 s) stops within the dead band.
        z = self.start(["--sim-az-speed", "2", "--sim-el-speed", "2"])
        rot = self.client(z.rot_port)
        self.assertEqual(rot.ask("P 16 10"), ["RPRT 0"])
        time.sleep(1.5)
        self.reload_storm(z, 5, 0.3)
        self.assertIn("carried over the one-shot target 16/10", z.log())
        az, el = self.wait_settled(z, rot)
        self.assertLess(az_error(az, 16.0), 4.0, (az, el))
        self.assertLess(abs(el - 10.0), 4.0, (az, el))
        self.assert_clean_stop(z)


class ConfigDiskTest(DaemonCase):
    """OK in the setup dialog when zlmdrv.ini cannot be written."""

    ORIGINAL = ("; hand-written, kept\n[ZLM Setup]\nOperator=DL1XYZ\nAzimSkew=3\nElevSkew=4\n"
                "ParkTime=7\n")

    def setUp(self):
        if not namespace_available():
            self.skipTest("needs root and a private mount namespace (unshare -m)")
        super().setUp()
        self.write_settings(self.ORIGINAL)

    def check_failed_save(self, z, reason, expected_files):
        path = os.path.join(self.config, "zlmdrv.ini")
        page = PageSocket(z.http_port)
        try:
            self.assertEqual(page.setup_texts(SKEWS), {1002: "3", 1003: "4"})
            notice = page.configure({1002: "-5", 1003: "7"})
            # The page tells the user the save missed the file, and why.
            self.assertIn("could not be saved (cannot write %s: %s)" % (path, reason), notice)
            self.assertNotIn("Settings saved", notice)
            # One line with the path and the reason, for all the writes of
            # the save and of a second one.
            page.configure({1002: "-5", 1003: "7"})
            z.wait_for_log("cannot write", 5)  # the log is written behind the replies
            lines = [l for l in z.log().splitlines() if "cannot write" in l]
            self.assertEqual(lines, ["zazod: cannot write %s: %s" % (path, reason)], z.log())
            # The values stay in memory: the running driver and the store
            # answer with what was saved.
            self.assertEqual(page.setup_texts(SKEWS), {1002: "-5", 1003: "7"})
        finally:
            page.close()
        # Nothing corrupted, no temporary file left, as zazod sees the
        # directory and as the rest of the system does.
        inside = os.path.dirname(z.settings_path())
        self.assertEqual(sorted(os.listdir(inside)), expected_files)
        with open(z.settings_path()) as f:
            self.assertEqual(f.read(), self.ORIGINAL)
        self.assert_serving(z)
        self.assert_clean_stop(z)
        self.assertEqual(sorted(os.listdir(self.config)), ["zlmdrv.ini"])
        with open(os.path.join(self.config, "zlmdrv.ini")) as f:
            self.assertEqual(f.read(), self.ORIGINAL)

    def test_read_only_directory(self):
        z = self.start(wrap=in_namespace(READ_ONLY, self.config))
        self.check_failed_save(z, "Read-only file system", ["zlmdrv.ini"])

    def test_read_only_directory_on_the_demo_profile(self):
        # No settings file: the simulated board runs on the demo profile,
        # whose first save must create the file; it cannot.
        os.unlink(os.path.join(self.config, "zlmdrv.ini"))
        z = self.start(wrap=in_namespace(READ_ONLY, self.config))
        path = os.path.join(self.config, "zlmdrv.ini")
        page = PageSocket(z.http_port)
        try:
            notice = page.configure({1002: "-5", 1003: "7"})
            self.assertIn("could not be saved (cannot write %s: Read-only file system)" % path,
                          notice)
            self.assertNotIn("Settings saved", notice)
            self.assertEqual(page.setup_texts(SKEWS), {1002: "-5", 1003: "7"})
        finally:
            page.close()
        self.assert_serving(z)
        self.assert_clean_stop(z)
        self.assertEqual(os.listdir(self.config), [])

    def test_full_disk(self):
        copy = os.path.join(self.dir, "copy")
        os.mkdir(copy)
        z = self.start(wrap=in_namespace(FULL, self.config),
                       env=dict(os.environ, SAVE_COPY=copy))
        self.check_failed_save(z, "No space left on device", ["filler", "zlmdrv.ini"])


class CrashTest(DaemonCase):
    """SIGKILL of zazod while the setup dialog saves, again and again."""

    PREAMBLE = "; kept across every save\n[ZLM Setup]\nOperator=DL1XYZ\n"
    SETS = ({1002: "11", 1003: "12"}, {1002: "-21", 1003: "-22"})

    def read_settings(self, where):
        with open(os.path.join(self.config, "zlmdrv.ini")) as f:
            text = f.read()
        self.assertTrue(text.startswith(self.PREAMBLE), where + ":\n" + text)
        self.assertTrue(text.endswith("\n"), where + ":\n" + text)
        return text, parse_ini(text)

    def test_sigkill_during_saves_leaves_old_or_new_values(self):
        self.write_settings(self.PREAMBLE)
        z = self.start()
        page = PageSocket(z.http_port)
        self.assertRegex(page.configure(self.SETS[0]), "^Settings saved")
        page.close()
        self.assert_clean_stop(z)
        _, reference = self.read_settings("after the first save")
        self.assertEqual(reference["ZLM Setup"]["AzimSkew"], ["11"])

        rng = random.Random(20261220)
        saves = 0
        for round_number in range(10):
            z = self.start()
            # zazod comes up on what the file holds.
            page = PageSocket(z.http_port)
            _, before = self.read_settings("before round %d" % round_number)
            expected = {1002: before["ZLM Setup"]["AzimSkew"][0],
                        1003: before["ZLM Setup"]["ElevSkew"][0]}
            self.assertEqual(page.setup_texts(SKEWS), expected)
            # Saves in a row until a SIGKILL ends zazod: armed once this
            # round's first saves are through, it lands at a random moment of
            # the saves that follow them, never before any was made.
            pid = z.proc.pid
            first = rng.randint(1, 3)
            timer = threading.Timer(rng.uniform(0.0, 0.4), os.kill, (pid, signal.SIGKILL))
            made = 0
            try:
                for n in range(1000):
                    page.configure(self.SETS[(n + round_number) % 2])
                    made += 1
                    if made == first:
                        timer.start()
            except (AssertionError, OSError):
                pass  # the socket died with zazod
            saves += made
            self.assertGreaterEqual(made, first, "killed before its first saves")
            timer.join()
            page.close()
            self.assertEqual(z.proc.wait(10), -signal.SIGKILL)
            z.log_file.close()
            where = "after kill %d" % round_number
            text, after = self.read_settings(where)
            litter = [n for n in os.listdir(self.config) if n != "zlmdrv.ini"]
            print("%s: %d saves before it, %d so far, skews %s/%s, other files %s" %
                  (where, made, saves, after["ZLM Setup"]["AzimSkew"], after["ZLM Setup"]["ElevSkew"],
                   litter), file=sys.stderr)
            # Both skews from the same save: never one save's azimuth with
            # another's elevation.
            skews = (after["ZLM Setup"]["AzimSkew"], after["ZLM Setup"]["ElevSkew"])
            self.assertIn(skews, [(["11"], ["12"]), (["-21"], ["-22"])], where)
            # Every section and key still there, once; the skews from one
            # save or the other, everything else as it was.
            self.assertEqual(list(after), list(reference), where + ":\n" + text)
            for section, keys in reference.items():
                self.assertEqual(list(after[section]), list(keys), where + ":\n" + text)
                for key, values in keys.items():
                    self.assertEqual(len(after[section][key]), 1, key + " " + where)
                    if key == "AzimSkew":
                        self.assertIn(after[section][key][0], ("11", "-21"), where)
                    elif key == "ElevSkew":
                        self.assertIn(after[section][key][0], ("12", "-22"), where)
                    else:
                        self.assertEqual(after[section][key], values, key + " " + where)
        z = self.start()
        self.assert_serving(z)
        self.assert_clean_stop(z)
        self.assertGreater(saves, 6)


class FileReplacements:
    """Counts the replacements of one file in a directory (inotify): the
    temporary files beside it (".NAME.tmp.*") renamed away. (Renames onto
    the name itself are coalesced by inotify; the temporary names differ.)"""

    IN_MOVED_FROM = 0x40
    IN_NONBLOCK = 0o4000

    def __init__(self, directory, name):
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = self.libc.inotify_init1(self.IN_NONBLOCK)
        assert self.fd >= 0, os.strerror(ctypes.get_errno())
        wd = self.libc.inotify_add_watch(self.fd, directory.encode(), self.IN_MOVED_FROM)
        assert wd >= 0, os.strerror(ctypes.get_errno())
        self.prefix = ("." + name + ".tmp.").encode()
        self.count = 0

    def take(self):
        """The replacements since the last call."""
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                break
            offset = 0
            while offset < len(data):
                _, _, _, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0")
                self.count += name.startswith(self.prefix)
                offset += 16 + length
        n, self.count = self.count, 0
        return n

    def close(self):
        os.close(self.fd)


class SaveTest(DaemonCase):
    """What a save through the setup page does to zlmdrv.ini, and what the
    page then says."""

    LIMIT = 4 << 20

    def path(self):
        return os.path.join(self.config, "zlmdrv.ini")

    def check_refused_save(self, z, reason):
        page = PageSocket(z.http_port)
        try:
            notice = page.configure({1002: "-5", 1003: "7"})
            self.assertIn("could not be saved (%s" % reason, notice)
            self.assertNotIn("Settings saved", notice)
            # The new values are in force all the same.
            self.assertEqual(page.setup_texts(SKEWS), {1002: "-5", 1003: "7"})
        finally:
            page.close()

    def test_a_file_of_4_mib_or_more_is_not_read_and_its_save_fails(self):
        head = "[ZLM Setup]\nAzimSkew=3\n; "
        text = head + "x" * (self.LIMIT - len(head) - 1) + "\n"  # exactly 4 MiB
        self.write_settings(text)
        z = self.start()
        reason = "cannot read %s: file of %d bytes or more" % (self.path(), self.LIMIT)
        z.wait_for_log(reason, 10)  # the log is written behind the replies
        self.assertEqual(z.log().count(reason), 1, z.log())
        self.check_refused_save(z, reason)
        self.assert_clean_stop(z)
        with open(self.path()) as f:
            self.assertEqual(f.read(), text)

    def test_a_save_that_would_pass_the_limit_fails_whole(self):
        text = "[ZLM Setup]\nAzimSkew=3\n; " + "x" * (self.LIMIT - 200) + "\n"
        self.write_settings(text)
        z = self.start()
        self.check_refused_save(
            z, "cannot write %s: the settings would be %d bytes or more" %
            (self.path(), self.LIMIT))
        self.assert_clean_stop(z)
        with open(self.path()) as f:
            self.assertEqual(f.read(), text)  # not one key written

    def test_one_save_is_one_replace_that_keeps_the_files_form(self):
        text = ("\ufeff; edited on the old PC\r\n[ZLM Setup]\r\nOperator=DL1XYZ\r\n"
                "AzimSkew=3\r\n\r\n[Port A]\r\nBaud=9600\r\n")
        with open(self.path(), "w", newline="") as f:
            f.write(text)
        z = self.start()
        watch = FileReplacements(self.config, "zlmdrv.ini")
        page = PageSocket(z.http_port)
        try:
            for n, skews in enumerate([("-5", "7"), ("11", "-12")]):
                self.assertRegex(page.configure({1002: skews[0], 1003: skews[1]}),
                                 "^Settings saved")
                self.assertEqual(watch.take(), 1, "replacements of zlmdrv.ini by save %d" % n)
        finally:
            page.close()
            watch.close()
        self.assert_clean_stop(z)
        with open(self.path(), "rb") as f:
            saved = f.read()
        self.assertTrue(saved.startswith("\ufeff; edited on the old PC\r\n".encode()), saved)
        self.assertNotIn(b"\n", saved.replace(b"\r\n", b""))  # every line still ends CRLF
        ini = parse_ini(saved.decode("utf-8-sig").replace("\r\n", "\n"))
        self.assertEqual(ini["ZLM Setup"]["Operator"], ["DL1XYZ"])
        self.assertEqual(ini["ZLM Setup"]["AzimSkew"], ["11"])
        self.assertEqual(ini["ZLM Setup"]["ElevSkew"], ["-12"])
        self.assertEqual(ini["Port A"]["Baud"], ["9600"])

    def test_a_symlinked_settings_file_keeps_its_link(self):
        shared = os.path.join(self.dir, "shared")
        os.mkdir(shared)
        target = os.path.join(shared, "zelmoor.ini")
        with open(target, "w") as f:
            f.write("; shared\n[ZLM Setup]\nAzimSkew=3\n")
        os.symlink("../shared/zelmoor.ini", self.path())
        z = self.start()
        page = PageSocket(z.http_port)
        try:
            self.assertEqual(page.setup_texts(SKEWS), {1002: "3", 1003: "0"})
            self.assertRegex(page.configure({1002: "-5", 1003: "7"}), "^Settings saved")
        finally:
            page.close()
        self.assert_clean_stop(z)
        self.assertEqual(os.readlink(self.path()), "../shared/zelmoor.ini")
        self.assertEqual(sorted(os.listdir(self.config)), ["zlmdrv.ini"])
        self.assertEqual(sorted(os.listdir(shared)), ["zelmoor.ini"])
        with open(target) as f:
            ini = parse_ini(f.read())
        self.assertEqual(ini["ZLM Setup"]["AzimSkew"], ["-5"])
        self.assertEqual(ini["ZLM Setup"]["ElevSkew"], ["7"])


class NotAFileTest(DaemonCase):
    """A FIFO, device or directory where zlmdrv.ini should be."""

    def refusal(self, kind):
        return ("cannot read %s: it is %s, not a regular file; running on the defaults, and "
                "saves are refused" % (os.path.join(self.config, "zlmdrv.ini"), kind))

    def test_zazod_starts_on_the_defaults_and_refuses_saves(self):
        path = os.path.join(self.config, "zlmdrv.ini")
        for kind, make in [("a FIFO", os.mkfifo), ("a directory", os.mkdir),
                           ("a character device", lambda p: os.symlink("/dev/zero", p))]:
            with self.subTest(kind=kind):
                make(path)
                try:
                    self.check_refused_at_start(kind)
                finally:
                    if os.path.isdir(path) and not os.path.islink(path):
                        os.rmdir(path)
                    else:
                        os.unlink(path)

    def check_refused_at_start(self, kind):
        started = time.monotonic()
        z = self.start(start_timeout=ARGS.start_seconds)
        rot = self.client(z.rot_port)
        self.assertEqual(len(rot.position()), 2)
        self.assertLess(time.monotonic() - started, ARGS.start_seconds)
        # The log is written on its own thread: the line may follow the reply.
        z.wait_for_log(self.refusal(kind), 10)
        page = PageSocket(z.http_port)
        try:
            self.assertEqual(page.setup_texts(SKEWS), {1002: "0", 1003: "0"})
            notice = page.configure({1002: "-5", 1003: "7"})
            self.assertIn("could not be saved (%s)" % self.refusal(kind), notice)
        finally:
            page.close()
        self.assertEqual(z.log().count(self.refusal(kind)), 1, z.log())
        self.assert_clean_stop(z, 10)

    def test_a_fifo_swapped_in_while_running_freezes_nothing(self):
        self.write_settings(RADIO_ON_PORT_A)
        z = self.start()
        fifo = os.path.join(self.config, "fifo")
        os.mkfifo(fifo)
        os.replace(fifo, os.path.join(self.config, "zlmdrv.ini"))
        rot = self.client(z.rot_port)
        rig = self.client(z.rig_port)
        # Each of these reads the settings file: the park settings, the
        # radio definitions at a radio open, the setup dialog's radio types.
        self.assertEqual(rot.ask("K"), ["RPRT 0"])
        self.assertEqual(len(rot.position()), 2)
        self.assertIn(rig.ask("F 145800000")[0], ("RPRT 0", "RPRT -9"))
        self.assertEqual(len(rot.position()), 2)
        page = PageSocket(z.http_port)
        try:
            notice = page.configure({1002: "-5", 1003: "7"})
            self.assertIn("could not be saved (%s)" % self.refusal("a FIFO"), notice)
        finally:
            page.close()
        self.assert_serving(z)
        z.wait_for_log(self.refusal("a FIFO"), 10)
        self.assertEqual(z.log().count(self.refusal("a FIFO")), 1, z.log())
        self.assert_clean_stop(z, 10)


class DemoProfileTest(DaemonCase):
    """A first run: no zlmdrv.ini, the demo profile in memory."""

    def test_the_first_save_writes_the_demo_and_the_saved_values(self):
        z = self.start()
        path = os.path.join(self.config, "zlmdrv.ini")
        page = PageSocket(z.http_port)
        self.clients.append(page)
        self.assertEqual(os.listdir(self.config), [])
        self.assertRegex(page.configure({1002: "7"}), "^Settings saved")
        with open(path) as f:
            saved = parse_ini(f.read())
        self.assertEqual(saved["ZLM Setup"]["AzimSkew"], ["7"])
        # The demo's station came along, and zazod now reads the file.
        self.assertEqual(saved["ZLM Setup"]["Radio1"], ["Yaesu FT-847"])
        self.assertEqual(saved["Icom IC-910H"]["Frequency"], ["BCD5I"])
        self.assertEqual(page.setup_texts(SKEWS)[1002], "7")
        self.assert_serving(z)
        self.assert_clean_stop(z)


class LoadTest(DaemonCase):
    """Tracker, pollers, radio clients and the setup page together for
    --load-seconds."""

    def test_many_clients_while_tracking(self):
        self.write_settings(RADIO_ON_PORT_A.replace("Radio1Bands=0101", "Radio1Bands=0303"))
        env = dict(os.environ)
        env["TSAN_OPTIONS"] = "halt_on_error=1 exitcode=66 " + env.get("TSAN_OPTIONS", "")
        # Three radio clients retune one radio in turn: shared control, or
        # the first to tune twice would own it.
        z = self.start(["--sim-az-speed", "40", "--sim-el-speed", "20", "--max-clients", "32",
                        "--shared-control"], env=env, start_timeout=60)
        stop = threading.Event()
        errors = []
        counts = {}

        def run(name, port, script):
            try:
                c = Client(port)
                n = 0
                while not stop.is_set():
                    for request, lines, pattern in script(n):
                        reply = c.ask(request, lines)
                        if not re.fullmatch(pattern, "\n".join(reply)):
                            raise AssertionError("%s: %r -> %r" % (name, request, reply))
                    n += 1
                    counts[name] = n
                c.close()
            except Exception as e:  # reported by the main thread
                errors.append("%s: %s" % (name, e))
                stop.set()

        def tracker(n):
            # A satellite pass: a new target every cycle keeps the driver
            # tracking on its 250 ms tick.
            return [("P %.1f %.1f" % ((n * 7) % 360, 10 + (n * 3) % 70), 1, "RPRT 0"),
                    ("p", 2, r"-?\d+\.\d+\n-?\d+\.\d+")]

        def poller(n):
            return [("p", 2, r"-?\d+\.\d+\n-?\d+\.\d+"), ("s", 1, r"(TRACKING|IDLE)( STALL_\w+)*"),
                    ("+\\get_pos", 4, r"get_pos:\nAzimuth: .*\nElevation: .*\nRPRT 0")]

        def radio(n):
            mhz = [145950000, 435100000, 144300000, 432200000][n % 4]
            # The clients share one radio: another may have tuned it since.
            return [("F %d" % mhz, 1, "RPRT 0"), ("f", 1, r"\d+"),
                    ("M FM 0", 1, r"RPRT -?\d+"), ("m", 2, r".*\n.*")]

        def page():
            # The setup dialog runs its modal loop on the host loop, with its
            # one-second position readout, while the others are served; its
            # OK saves and restarts the driver under the running tick.
            name = "page"
            try:
                p = PageSocket(z.http_port)
                n = 0
                while not stop.is_set():
                    if n % 2 == 0:
                        p.configure({1002: str(n % 5), 1003: str(-(n % 7))})
                    else:
                        texts = p.setup_texts(SKEWS)
                        if texts != {1002: str((n - 1) % 5), 1003: str(-((n - 1) % 7))}:
                            raise AssertionError("page: setup shows %r after save %d" % (texts, n))
                    n += 1
                    counts[name] = n
                p.close()
            except Exception as e:
                errors.append("%s: %s" % (name, e))
                stop.set()

        threads = [threading.Thread(target=run, args=("tracker", z.rot_port, tracker))]
        threads.append(threading.Thread(target=page))
        threads += [threading.Thread(target=run, args=("poller%d" % i, z.rot_port, poller))
                    for i in range(4)]
        threads += [threading.Thread(target=run, args=("radio%d" % i, z.rig_port, radio))
                    for i in range(3)]
        for t in threads:
            t.start()
        # The load runs for --load-seconds and until every client has been
        # served a few cycles: a slow machine (or ThreadSanitizer) takes
        # longer, up to a generous bound, rather than failing a count.
        started = time.monotonic()
        watched = ["tracker", "poller0", "radio0", "page"]
        enough = lambda: all(counts.get(name, 0) > 5 for name in watched)  # noqa: E731
        while not stop.is_set() and z.proc.poll() is None:
            elapsed = time.monotonic() - started
            if (elapsed >= ARGS.load_seconds and enough()) or elapsed > ARGS.load_seconds + 120:
                break
            time.sleep(0.1)
        elapsed = time.monotonic() - started
        stop.set()
        for t in threads:
            t.join(30)
        self.assertEqual(errors, [], z.log()[-4000:])
        print("cycles per client in %.0f s: %r" % (elapsed, counts), file=sys.stderr)
        self.assertIn("rotor: tracking started", z.log())
        for name in watched:
            self.assertGreater(counts.get(name, 0), 5, counts)
        self.assert_clean_stop(z, 60)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--zazod", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--load-seconds", type=float, default=4)
    parser.add_argument("--start-seconds", type=float, default=2,
                        help="time within which a started zazod answers")
    ARGS, rest = parser.parse_known_args()
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun > 0 and len(result.skipped) == result.testsRun:
        sys.exit(SKIP)
    sys.exit(0)


if __name__ == "__main__":
    main()
