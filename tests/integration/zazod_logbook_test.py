#!/usr/bin/env python3
"""The station's logbook from outside: a real Prometheus server scrapes
zazod's /metrics during a simulated pass and the series are read back through
Prometheus' HTTP API; promtool accepts the page; the pass leaves one journal
row whose error summary is what this test works out from its own targets and
the simulator's positions; zazo lists and exports it; and zazod killed during
passes leaves a journal that opens and passes SQLite's integrity check,
losing at most the last second of each pass.

Usage: zazod_logbook_test.py --zazod PATH --zazo PATH --library PATH
                             [--kills N] [unittest args]
"""
import argparse
import json
import math
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zazod_process import DaemonProcess, port_file_args  # noqa: E402

ARGS = None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def pointing_error(az1, el1, az2, el2):
    """The angle between two directions on the sky, in degrees."""
    p1, p2 = math.radians(el1), math.radians(el2)
    dp, dl = p2 - p1, math.radians(az2 - az1)
    h = math.sin(dp / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(dl / 2) ** 2
    return math.degrees(2 * math.asin(math.sqrt(min(1.0, h))))


class Zazod(DaemonProcess):
    def __init__(self, directory, extra=()):
        self.dir = directory
        self.config = os.path.join(directory, "config")
        os.makedirs(self.config, exist_ok=True)
        self.log_path = os.path.join(directory, "zazod.log")
        self.log_file = open(self.log_path, "ab")
        ports = os.path.join(directory, "ports")
        if os.path.exists(ports):
            os.unlink(ports)
        cmd = [ARGS.zazod, "--library", ARGS.library, "--config-dir", self.config,
               "--sim-az-speed", "6", "--sim-el-speed", "3"] + port_file_args(ports) + list(extra)
        self.proc = subprocess.Popen(cmd, stdout=self.log_file, stderr=self.log_file)
        self.wait_for_ports(ports, 30)

    @property
    def journal(self):
        return os.path.join(self.config, "journal.sqlite")


class Tracker:
    """A rotctld connection that sends targets as a tracker does."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.file = self.sock.makefile("rw", newline="\n")

    def ask(self, line, lines=1):
        self.file.write(line + "\n")
        self.file.flush()
        return [self.file.readline().strip() for _ in range(lines)]

    def close(self):
        self.file.close()
        self.sock.close()


def get(url, timeout=10):
    with urllib.request.urlopen(url, timeout=timeout) as r:
        return r.read().decode()


class LogbookTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zazod-logbook-")
        self.z = Zazod(self.dir)

    def tearDown(self):
        self.z.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def metrics(self):
        return get("http://127.0.0.1:%d/metrics" % self.z.http_port)

    def run_pass(self, targets, hold_s, polls):
        """Tracks `targets` in turn, each held `hold_s` seconds (re-sent every
        quarter second, as Gpredict does), reading the position meanwhile
        into `polls`; returns once the tracker has left."""
        t = Tracker(self.z.rot_port)
        for az, el in targets:
            end = time.monotonic() + hold_s
            while time.monotonic() < end:
                self.assertEqual(t.ask("P %d %d" % (az, el)), ["RPRT 0"])
                polls.append(tuple(float(v) for v in t.ask("p", 2)))
                time.sleep(0.25)
        t.close()
        self.z.wait_for_log("tracking ended: the tracking client left", 10)

    def passes(self):
        r = subprocess.run([ARGS.zazo, "passes", "--journal", self.z.journal],
                           capture_output=True, text=True, timeout=10)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout

    def wait_for_pass_end(self, seconds=10):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if os.path.exists(self.z.journal):
                with sqlite3.connect("file:%s?mode=ro" % self.z.journal, uri=True) as db:
                    if db.execute("SELECT COUNT(*) FROM passes WHERE ended_ms IS NOT NULL"
                                  ).fetchone()[0] > 0:
                        return
            time.sleep(0.1)
        self.fail("no ended pass in the journal within %s s" % seconds)

    def test_one_pass_is_one_journal_row_with_the_summary_of_its_targets_and_positions(self):
        # A pass the simulated rotor (6 and 3 deg/s) cannot quite follow.
        targets = [(20, 10), (40, 20), (30, 15)]
        polls = []
        self.run_pass(targets, 2.0, polls)
        self.wait_for_pass_end()
        r = subprocess.run([ARGS.zazo, "pass", "1", "--json", "--journal", self.z.journal],
                           capture_output=True, text=True, timeout=10)
        self.assertEqual(r.returncode, 0, r.stderr)
        exported = json.loads(r.stdout)
        row, samples = exported["pass"], exported["samples"]
        with sqlite3.connect("file:%s?mode=ro" % self.z.journal, uri=True) as db:
            self.assertEqual(db.execute("SELECT COUNT(*) FROM passes").fetchone()[0], 1)
        self.assertTrue(row["client"].startswith("rotctld 127.0.0.1:"), row)
        self.assertEqual(row["end_reason"], "tracking ended: the tracking client left")
        # About four samples a second over the pass.
        self.assertGreater(len(samples), 4 * 5.5, row)
        # Every sample's target is one this test sent, in the order it sent
        # them; the pass began with the second target of the first pair.
        sent = [t for t in targets]
        seen = []
        for s in samples:
            target = (s[1], s[2])
            self.assertIn(target, sent)
            if not seen or seen[-1] != target:
                seen.append(target)
        self.assertEqual(seen, sent)
        # Every position read back during the pass is among the samples'
        # positions, the simulator's as the driver measured them.
        positions = {(s[3], s[4]) for s in samples}
        inside = [p for p in polls[1:-1] if (int(p[0]), int(p[1])) in positions]
        self.assertGreater(len(inside), len(polls) // 2, (polls, sorted(positions)))
        # The summary, worked out here from those targets and positions.
        errors = sorted(pointing_error(s[1], s[2], s[3], s[4]) for s in samples)
        rank = math.ceil(0.95 * len(errors))
        self.assertAlmostEqual(row["error_max_deg"], errors[-1], places=6)
        self.assertAlmostEqual(row["error_mean_deg"], sum(errors) / len(errors), places=6)
        self.assertAlmostEqual(row["error_p95_deg"], errors[rank - 1], places=6)
        over = sum((samples[i + 1][0] - samples[i][0]) / 1000.0 for i in range(len(samples) - 1)
                   if pointing_error(*samples[i][1:5]) > 5.0)
        self.assertAlmostEqual(row["error_over_s"], over, places=6)
        self.assertEqual(row["samples"], len(samples))
        self.assertEqual(row["stalls"], 0)
        # The azimuth turned right at the simulator's 6 deg/s.
        self.assertAlmostEqual(row["speed_deg_s"]["azimuth_right"], 6.0, delta=0.6)
        self.assertGreater(row["relay_on_s"]["azimuth_right"], 2.0)
        # zazo passes lists it with its worst error.
        listing = self.passes()
        self.assertIn("%.1f deg" % row["error_max_deg"], listing)
        self.assertIn(row["client"][:28], listing)
        csv = subprocess.run([ARGS.zazo, "pass", "1", "--csv", "--journal", self.z.journal],
                             capture_output=True, text=True, timeout=10)
        self.assertEqual(len(csv.stdout.strip().splitlines()), len(samples) + 1)
        # The log said what happened, with severities.
        raw = self.z.raw_log()
        self.assertRegex(raw, r"\d\d:\d\d:\d\d\.\d{3} notice zazod: rotor: tracking started for "
                              r"rotctld 127\.0\.0\.1:\d+")

    def test_metrics_page_is_accepted_by_promtool_and_needs_no_token(self):
        promtool = shutil.which("promtool")
        if promtool is None:
            self.skipTest("promtool (Debian's prometheus) is not installed")
        t = Tracker(self.z.rot_port)
        for az in (10, 12, 14):
            t.ask("P %d 5" % az)
        t.ask("\\bogus")
        t.ask("P 999 0")
        page = self.metrics()
        t.close()
        r = subprocess.run([promtool, "check", "metrics"], input=page, capture_output=True,
                           text=True, timeout=30)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn('zazo_requests_total{protocol="rotctld",command="set_pos",result="ok"} 3',
                      page)
        self.assertIn('zazo_requests_total{protocol="rotctld",command="set_pos",result="einval"} 1',
                      page)
        self.assertIn('zazo_requests_total{protocol="rotctld",command="unknown",result="enimpl"} 1',
                      page)
        self.assertIn("zazo_rotor_tracking 1", page)


class TokenTest(unittest.TestCase):
    def test_metrics_are_served_without_the_page_token_and_the_journal_with_it(self):
        d = tempfile.mkdtemp(prefix="zazod-logbook-")
        z = Zazod(d, ["--http-token", "abcdefghijklmnop0123"])
        try:
            base = "http://127.0.0.1:%d" % z.http_port
            self.assertIn("zazo_build_info", get(base + "/metrics"))
            with self.assertRaises(urllib.error.HTTPError) as e:
                get(base + "/journal/passes")
            self.assertEqual(e.exception.code, 401)
            self.assertEqual(json.loads(get(base + "/journal/passes?token=abcdefghijklmnop0123")),
                             {"passes": []})
        finally:
            z.stop()
            shutil.rmtree(d, ignore_errors=True)


class PrometheusTest(unittest.TestCase):
    """A real Prometheus server scrapes zazod during a pass."""

    def setUp(self):
        self.prometheus = shutil.which("prometheus")
        if self.prometheus is None:
            self.skipTest("prometheus (Debian's package) is not installed")
        self.dir = tempfile.mkdtemp(prefix="zazod-prom-")
        self.z = Zazod(self.dir)
        self.port = free_port()
        config = os.path.join(self.dir, "prometheus.yml")
        with open(config, "w") as f:
            f.write("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                    "scrape_configs:\n  - job_name: zazod\n    static_configs:\n"
                    "      - targets: ['127.0.0.1:%d']\n" % self.z.http_port)
        self.prom_log = open(os.path.join(self.dir, "prometheus.log"), "wb")
        self.prom = subprocess.Popen(
            [self.prometheus, "--config.file", config,
             "--storage.tsdb.path", os.path.join(self.dir, "tsdb"),
             "--web.listen-address", "127.0.0.1:%d" % self.port],
            stdout=self.prom_log, stderr=self.prom_log)

    def tearDown(self):
        self.prom.terminate()
        try:
            self.prom.wait(20)
        except subprocess.TimeoutExpired:
            self.prom.kill()
            self.prom.wait()
        self.prom_log.close()
        self.z.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def query(self, expr):
        url = "http://127.0.0.1:%d/api/v1/query?%s" % (
            self.port, urllib.parse.urlencode({"query": expr}))
        reply = json.loads(get(url))
        self.assertEqual(reply["status"], "success", reply)
        return reply["data"]["result"]

    def wait_for(self, expr, check, seconds=30):
        deadline = time.monotonic() + seconds
        last = None
        while time.monotonic() < deadline:
            try:
                last = self.query(expr)
                if check(last):
                    return last
            except OSError as e:  # not listening yet
                last = e
            if self.prom.poll() is not None:
                self.fail("prometheus exited %s" % self.prom.returncode)
            time.sleep(0.5)
        self.fail("%s: %r within %s s" % (expr, last, seconds))

    def test_prometheus_scrapes_the_pass(self):
        self.wait_for("up", lambda r: r and r[0]["value"][1] == "1")
        t = Tracker(self.z.rot_port)
        end = time.monotonic() + 4
        az = 10
        while time.monotonic() < end:
            t.ask("P %d 20" % az)
            az += 1
            time.sleep(0.25)
        # While the pass runs: tracking, its owner, the position moving.
        self.wait_for("zazo_rotor_tracking", lambda r: r and r[0]["value"][1] == "1")
        owner = self.wait_for("zazo_rotor_tracking_owner_info", lambda r: len(r) == 1)
        self.assertTrue(owner[0]["metric"]["client"].startswith("rotctld 127.0.0.1:"))
        self.wait_for('zazo_rotor_position_degrees{axis="azimuth"}',
                      lambda r: r and float(r[0]["value"][1]) > 0)
        t.close()
        self.wait_for("zazo_rotor_tracking", lambda r: r and r[0]["value"][1] == "0")
        self.wait_for("zazo_passes_total", lambda r: r and r[0]["value"][1] == "1")
        sets = self.wait_for('zazo_requests_total{command="set_pos",result="ok"}',
                             lambda r: r and float(r[0]["value"][1]) >= 10)
        self.assertEqual(sets[0]["metric"]["protocol"], "rotctld")
        self.wait_for('zazo_rotor_relay_on_seconds_total{axis="azimuth",direction="right"}',
                      lambda r: r and float(r[0]["value"][1]) > 1)
        # The histograms come through as histograms.
        self.wait_for("histogram_quantile(0.99, zazo_tick_lateness_seconds_bucket)",
                      lambda r: r and r[0]["value"][1] not in ("NaN",))
        self.wait_for('zazo_request_duration_seconds_count{protocol="rotctld"}',
                      lambda r: r and float(r[0]["value"][1]) >= 10)


class KillTest(unittest.TestCase):
    """zazod killed (SIGKILL) in the middle of passes."""

    def test_killed_during_passes_the_journal_stays_whole(self):
        d = tempfile.mkdtemp(prefix="zazod-kill-")
        kills = []
        try:
            for i in range(ARGS.kills):
                z = Zazod(d)
                t = Tracker(z.rot_port)
                t.ask("P %d 10" % (10 + i))
                t.ask("P %d 11" % (11 + i))
                time.sleep(0.6 + (i % 5) * 0.15)
                t.ask("P %d 12" % (12 + i))
                killed_ms = time.time() * 1000
                z.proc.send_signal(signal.SIGKILL)
                z.proc.wait(10)
                kills.append(killed_ms)
                t.close()
            # The next start ends what the killed ones left open.
            z = Zazod(d)
            z.stop()
            journal = os.path.join(d, "config", "journal.sqlite")
            with sqlite3.connect(journal) as db:
                self.assertEqual(db.execute("PRAGMA integrity_check").fetchone()[0], "ok")
                rows = db.execute("SELECT started_ms, ended_ms, end_reason, samples FROM passes "
                                  "ORDER BY id").fetchall()
            self.assertEqual(len(rows), len(kills))
            for (started, ended, reason, samples), killed in zip(rows, kills):
                self.assertEqual(reason, "zazod stopped during the pass")
                self.assertGreater(samples, 0)
                # At most the last second of samples is lost.
                self.assertLessEqual(killed - ended, 1000.0, (started, ended, killed))
        finally:
            shutil.rmtree(d, ignore_errors=True)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--zazod", required=True)
    parser.add_argument("--zazo", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--kills", type=int, default=20)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
