#!/usr/bin/env python3
"""The real card path, `zazod --board isa`, on a machine without the card.

card_trap (LD_PRELOAD) makes ioperm succeed without granting anything, so
every port instruction zazod runs faults; the trap decodes it, checks that
it reaches one of the card's four ports from a thread that holds the grant,
and runs it against the simulated board (see card_trap.cc). A check that
fails ends zazod with status 86. The tests drive the card path over rotctld,
rigctld and the page as the simulated board's users do, and compare what
reaches the UARTs with `--board sim` byte for byte.

Every daemon listens on 127.0.0.1 ports of the kernel's choosing, runs
with a temporary configuration directory and is stopped by its process id.
"""
import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "reliability"))
from zazod_process import DaemonProcess, azimuth_error, port_file_args  # noqa: E402
from zazod_reliability_test import PageSocket  # noqa: E402

ARGS = None
VIOLATION = 86  # card_trap's exit status for an access it refuses
EXAMPLE = os.path.join(HERE, "..", "..", "..", "share", "zlmdrv.ini.example")


class Zazod(DaemonProcess):
    """zazod on the card path (trap=True) or on the simulated board."""

    def __init__(self, directory, trap, extra=()):
        self.directory = directory
        self.config = os.path.join(directory, "config")
        self.port_a = os.path.join(directory, "port-a.bin")
        self.port_b = os.path.join(directory, "port-b.bin")
        self.report = os.path.join(directory, "trap-report")
        self.log_path = os.path.join(directory, "zazod.log")
        self.port_file = os.path.join(directory, "ports")
        self.latch = os.path.join(directory, "latch")
        self.run_dir = os.path.join(directory, "run")
        os.makedirs(self.run_dir, exist_ok=True)
        env = dict(os.environ)
        cmd = [ARGS.zazod, "--library", ARGS.library, "--config-dir", self.config,
               "--io-threads", "2"] + port_file_args(self.port_file)
        if trap:
            env.update(self.trap_env(self.report))
            cmd += ["--board", "isa", "--run-dir", self.run_dir]
        else:
            cmd += ["--board", "sim", "--sim-instant-uart", "--sim-port-a", self.port_a,
                    "--sim-port-b", self.port_b]
        self.log_file = open(self.log_path, "wb")
        self.proc = subprocess.Popen(cmd + list(extra), stdout=self.log_file,
                                     stderr=self.log_file, env=env)
        self.wait_for_ports(self.port_file, 30)

    def trap_env(self, report):
        return dict(LD_PRELOAD=ARGS.trap, ZAZO_CARD_TRAP_PORT_A=self.port_a,
                    ZAZO_CARD_TRAP_PORT_B=self.port_b, ZAZO_CARD_TRAP_REPORT=report,
                    ZAZO_CARD_TRAP_LATCH=self.latch)

    def latch_value(self):
        """The card's latch as the last write left it (-1: never written)."""
        try:
            with open(self.latch) as f:
                return int(f.read())
        except (FileNotFoundError, ValueError):
            return -1

    def relays_off(self, run_dir=True):
        """`zazod --board isa --relays-off` on the same card, as the unit's
        ExecStopPost runs it once this zazod has gone: (exit status, output,
        the trap's report of that run)."""
        report = os.path.join(self.directory, "relays-off-report")
        cmd = [ARGS.zazod, "--config-dir", self.config, "--board", "isa", "--relays-off"]
        if run_dir:
            cmd += ["--run-dir", self.run_dir]
        r = subprocess.run(cmd, env=dict(os.environ, **self.trap_env(report)),
                           capture_output=True, text=True, timeout=20)
        counts = {}
        if os.path.exists(report):
            with open(report) as f:
                counts = dict(item.split("=") for item in f.read().split())
        return r.returncode, r.stdout + r.stderr, counts

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)
        if not self.log_file.closed:
            self.log_file.close()


class Client:
    """One rotctld or rigctld connection."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.file = self.sock.makefile("rb")

    def ask(self, line, n=1):
        self.sock.sendall(line.encode() + b"\n")
        return [self.file.readline().decode().rstrip("\n") for _ in range(n)]

    def close(self):
        self.file.close()
        self.sock.close()


# What a station's software does to the radios, in order.
RADIO_SESSION = ["F 145800000", "M FM 0", "S 1 VFOB", "I 435100000", "X FM 0", "F 145825000",
                 "I 435075000", "S 0 VFOA"]


class CardCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zazo-card-")
        self.daemons = []

    def tearDown(self):
        for z in self.daemons:
            z.kill()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, trap, name, settings=None, extra=()):
        directory = os.path.join(self.dir, name)
        os.makedirs(os.path.join(directory, "config"))
        shutil.copy(EXAMPLE, os.path.join(directory, "config", "zlmdrv.ini"))
        if settings is not None:
            with open(os.path.join(directory, "config", "zlmdrv.ini"), "a") as f:
                f.write(settings)
        z = Zazod(directory, trap, extra)
        self.daemons.append(z)
        return z

    def assert_clean_stop(self, z):
        status = z.stop()
        log = z.log()
        self.assertNotIn("card trap:", log)
        self.assertEqual(status, 0, log)
        self.assertIn("relays off", log)

    def trap_report(self, z):
        with open(z.report) as f:
            return dict(item.split("=") for item in f.read().split())

    def run_radio_session(self, z):
        rig = Client(z.rig_port)
        try:
            return [rig.ask(line)[0] for line in RADIO_SESSION]
        finally:
            rig.close()


class CardPathTest(CardCase):
    """What the simulated board's users do, through the card path."""

    def test_the_uarts_get_what_the_simulated_board_gets_byte_for_byte(self):
        card = self.start(True, "card")
        sim = self.start(False, "sim")
        card_replies = self.run_radio_session(card)
        sim_replies = self.run_radio_session(sim)
        self.assertEqual(card_replies, ["RPRT 0"] * len(RADIO_SESSION))
        self.assertEqual(card_replies, sim_replies)
        self.assert_clean_stop(card)
        self.assert_clean_stop(sim)
        for port in ("port_a", "port_b"):
            with open(getattr(card, port), "rb") as f:
                card_bytes = f.read()
            with open(getattr(sim, port), "rb") as f:
                sim_bytes = f.read()
            self.assertEqual(card_bytes, sim_bytes, port)
        self.assertTrue(card_bytes or sim_bytes, "no byte reached either UART")
        report = self.trap_report(card)
        # Every access was trapped and checked: the latch, A/D and UART
        # programming at enable, the ticks, the radio bytes.
        self.assertGreater(int(report["outs"]), 50, report)
        self.assertGreater(int(report["ins"]), 10, report)
        self.assertEqual(report["grants"], "1", report)  # the four ports, once, before any thread

    def test_rotctld_drives_the_rotor_through_the_card(self):
        z = self.start(True, "card")
        rot = Client(z.rot_port)
        try:
            self.assertEqual(rot.ask("P 40 20"), ["RPRT 0"])
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline:
                az, el = (float(v) for v in rot.ask("p", 2))
                if azimuth_error(az, 40) <= 2 and abs(el - 20) <= 2:
                    break
                time.sleep(0.25)
            else:
                self.fail("the rotor did not reach 40/20: %s/%s\n%s" % (az, el, z.log()))
            self.assertEqual(rot.ask("S"), ["RPRT 0"])
        finally:
            rot.close()
        self.assert_clean_stop(z)

    def test_no_thread_keeps_a_capability_once_the_card_is_open(self):
        # Capabilities belong to each thread: the tick's and the log's
        # threads, made before the main thread drops its own, must drop theirs.
        z = self.start(True, "card")
        rot = Client(z.rot_port)
        try:
            self.assertEqual(rot.ask("P 10 10"), ["RPRT 0"])  # every thread is up
        finally:
            rot.close()
        held = {}
        task_dir = "/proc/%d/task" % z.proc.pid
        for tid in os.listdir(task_dir):
            try:
                with open(os.path.join(task_dir, tid, "comm")) as f:
                    name = f.read().strip()
                with open(os.path.join(task_dir, tid, "status")) as f:
                    status = dict(line.split(":\t", 1) for line in f if ":\t" in line)
            except FileNotFoundError:
                continue  # a thread that ended meanwhile
            held[name + "/" + tid] = (int(status["CapEff"], 16), int(status["CapPrm"], 16))
        self.assertGreaterEqual(len(held), 3, held)  # main, driver, tick, log, network
        self.assertEqual({t: c for t, c in held.items() if c != (0, 0)}, {}, z.log())
        self.assert_clean_stop(z)

    def test_the_page_shows_and_saves_the_settings_on_the_card(self):
        z = self.start(True, "card")
        page = PageSocket(z.http_port)
        try:
            self.assertEqual(page.setup_texts({1001}), {1001: "3E0"})
            self.assertRegex(page.configure({1002: "-5", 1003: "7"}), "^Settings saved")
            self.assertEqual(page.setup_texts({1002, 1003}), {1002: "-5", 1003: "7"})
        finally:
            page.close()
        self.assert_clean_stop(z)


class PortMoveTest(CardCase):
    """The page moves the board to another Port while the rotor turns: the
    new ports cannot be opened (the process never gets them), so the card
    path refuses everything that would read or reach them, and says why."""

    def test_after_a_refused_move_nothing_is_made_up_or_acknowledged(self):
        z = self.start(True, "card")
        rot, rig = Client(z.rot_port), Client(z.rig_port)
        page = PageSocket(z.http_port)
        try:
            self.assertEqual(rig.ask("F 145800000"), ["RPRT 0"])
            self.assertEqual(rot.ask("P 200 60"), ["RPRT 0"])  # relays on
            page.configure({1001: "300"})
            z.wait_for_log("the settings moved the board from Port 0x3E0", 20)
            deadline = time.monotonic() + 5  # the log line comes just before the status
            while time.monotonic() < deadline:
                if rot.ask("p") == ["RPRT -9"]:
                    break
                rot.file.readline()  # the elevation of a position still answered
                time.sleep(0.1)
            for line in ("p", "P 10 10", "K", "\\get_status"):
                self.assertEqual(rot.ask(line), ["RPRT -9"], line)
            for line in ("F 145900000", "f", "M USB 0", "m", "S 1 VFOB", "s", "I 435000000",
                         "i", "X FM 0", "x", "K 435000000 FM 0", "k", "\\get_powerstat",
                         "\\set_powerstat 0"):
                self.assertEqual(rig.ask(line), ["RPRT -9"], line)
            # Which side a connection's next F and M address is its own
            # choice, and reaches no radio.
            self.assertEqual(rig.ask("V VFOA"), ["RPRT 0"])
            # zazo gives the reason that fits, not the radio slots' or a position.
            for args, message in (
                    (["radio", "freq", "--rx", "145900000"],
                     "zazo: zazod cannot reach the radios now (its log and the setup page say "
                     "why) ('s': RPRT -9)\n"),
                    (["radio", "freq", "--rx", "435000000", "--tx", "145900000"],
                     "zazo: zazod cannot reach the radios now (its log and the setup page say "
                     "why) ('S 1 VFOB': RPRT -9)\n"),
                    (["rotor", "park"],
                     "zazo: zazod refused it: the rotor cannot move now (zazod's log and the "
                     "setup page say why) ('K': RPRT -9)\n"),
                    (["radio", "get"],
                     "zazo: zazod cannot reach the radios now (its log and the setup page say "
                     "why) ('s': RPRT -9)\n"),
                    (["rotor", "position"],
                     "zazo: zazod has no position to give: the rotor cannot be read now (its "
                     "log and the setup page say why) ('p': RPRT -9)\n")):
                r = subprocess.run([ARGS.zazo, "--rotor-port", str(z.rot_port), "--radio-port",
                                    str(z.rig_port)] + args, capture_output=True, text=True,
                                   timeout=20)
                self.assertEqual((r.returncode, r.stderr), (1, message), args)
            self.assertEqual(rot.ask("S"), ["RPRT 0"])  # a stop is always taken
            log = z.log()
            self.assertIn("rotor: refusing targets: the settings moved the board", log)
            self.assertIn("radio: refusing every command: the settings moved the board", log)
        finally:
            page.close()
            rot.close()
            rig.close()
        self.assert_clean_stop(z)
        # The latch at the old address was left with every relay off (the
        # four relay bits and the azimuth's enable, 0x8F).
        report = self.trap_report(z)
        self.assertEqual(int(report["latch"]) & 0x8F, 0, report)


# The latch bits that run a motor: the four relays and the azimuth's enable.
RELAY_BITS = 0x8F


class RelaysOffTest(CardCase):
    """A zazod on the card killed with its relays on: the latch keeps them
    on until `zazod --relays-off` (the unit's ExecStopPost) writes it."""

    def energise_and_kill(self, z):
        rot = Client(z.rot_port)
        try:
            self.assertEqual(rot.ask("P 200 60"), ["RPRT 0"])
            deadline = time.monotonic() + 10
            while z.latch_value() & RELAY_BITS == 0 or z.latch_value() < 0:
                if time.monotonic() > deadline:
                    self.fail("no relay on within 10 s: latch %d\n%s" % (z.latch_value(),
                                                                          z.log()))
                time.sleep(0.05)
        finally:
            rot.close()
        z.proc.send_signal(signal.SIGKILL)
        z.proc.wait(10)
        z.kill()
        on = z.latch_value()
        self.assertNotEqual(on & RELAY_BITS, 0, "the kill left no relay on: the test shows nothing")
        return on

    def test_relays_off_after_sigkill_leaves_the_latch_off(self):
        z = self.start(True, "card")
        self.energise_and_kill(z)
        status, output, report = z.relays_off()
        self.assertEqual(status, 0, output)
        self.assertNotIn("card trap:", output)
        self.assertIn("relays off: wrote 0x00 to the latch at 0x3E0", output)
        self.assertEqual(z.latch_value(), 0)
        self.assertEqual(report.get("latch"), "0", report)
        self.assertEqual(report.get("grants"), "1", report)

    def test_after_a_saved_port_move_and_a_kill_the_latch_in_use_is_the_one_written(self):
        # The page saves Port=300 while the rotor turns; the running zazod
        # keeps the board at 0x3E0 (relays off, everything refused) and then
        # dies. The file says 300, where no card of this zazod's is:
        # --relays-off writes the latch zazod recorded it held. (The trap
        # ends a process that asks for a port off the card at 0x3E0 with
        # status 86, as the fallback to the file's Port does.)
        z = self.start(True, "card")
        rot = Client(z.rot_port)
        page = PageSocket(z.http_port)
        try:
            self.assertEqual(rot.ask("P 200 60"), ["RPRT 0"])
            page.configure({1001: "300"})
            z.wait_for_log("the settings moved the board from Port 0x3E0", 20)
        finally:
            page.close()
            rot.close()
        with open(os.path.join(z.config, "zlmdrv.ini")) as f:
            self.assertRegex(f.read(), r"(?im)^port=0*300$")
        z.proc.send_signal(signal.SIGKILL)
        z.proc.wait(10)
        z.kill()
        status, output, report = z.relays_off()
        self.assertEqual(status, 0, output)
        self.assertIn("relays off: wrote 0x00 to the latch at 0x3E0 (held by the last zazod",
                      output)
        self.assertEqual(z.latch_value(), 0)
        self.assertEqual(report.get("grants"), "1", report)
        status, output, _ = z.relays_off(run_dir=False)
        self.assertEqual(status, VIOLATION, output)
        self.assertIn("card trap: ioperm asked for a port outside the card", output)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--zazod", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--trap", required=True)
    parser.add_argument("--zazo", required=True)
    ARGS, rest = parser.parse_known_args()
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
