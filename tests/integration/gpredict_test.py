#!/usr/bin/env python3
"""The real Gpredict tracking a satellite through zazod, in a German locale.

The test starts an X server of its own (Xvfb, on a display it picks),
zazod on the simulated board, and Gpredict with a temporary HOME that holds
its whole configuration: a ground station near Munich, a module with one
geostationary satellite at 40 degrees east (its elements made for the time
of the test, so it stands about 144 degrees azimuth, 28 degrees elevation,
whenever the test runs), and a rotator on zazod's rotctld port. xdotool
opens the module's Antenna Control and presses Track and Engage, as a user
would. Gpredict formats its targets with the locale's decimal comma
(`P 143,97 28,35`); zazod must answer each `RPRT 0` and turn the simulated
rotor onto the satellite.

Exits 77 (skipped) when Gpredict, Xvfb or xdotool is not installed.
"""
import argparse
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from zazod_process import azimuth_error  # noqa: E402
from zazod_sim import LineClient, SimZazod  # noqa: E402

ARGS = None
SKIPPED = 77  # ctest's SKIP_RETURN_CODE for this test
LOCALE = "de_DE.UTF-8"

CATALOGUE_NUMBER = 99901
SATELLITE_LONGITUDE = 40.0  # degrees east
STATION = {"LAT": 48.1, "LON": 11.6, "ALT": 500}
MODULE = "ZAZO"


def tle_checksum(line):
    return sum(int(c) if c.isdigit() else 1 if c == "-" else 0 for c in line[:68]) % 10


def sidereal_degrees(t):
    """Greenwich mean sidereal time at `t` (UTC), in degrees."""
    days = t.timestamp() / 86400.0 + 2440587.5 - 2451545.0
    return (280.46061837 + 360.98564736629 * days) % 360.0


def geostationary_tle(number, longitude, t):
    """Two-line elements of a geostationary satellite above `longitude`
    degrees east, with epoch `t`: a circular, equatorial orbit of one turn
    per sidereal day whose mean anomaly puts it there at the epoch."""
    day = t.timetuple().tm_yday + (t.hour * 3600 + t.minute * 60 + t.second) / 86400.0
    anomaly = (longitude + sidereal_degrees(t)) % 360.0
    line1 = "1 %05dU %-8s %02d%012.8f %10s %8s %8s 0 %4d" % (
        number, "27001A", t.year % 100, day, ".00000000", "00000-0", "00000-0", 999)
    line2 = "2 %05d %8.4f %8.4f %07d %8.4f %8.4f %11.8f%5d" % (
        number, 0.01, 0.0, 1000, 0.0, anomaly, 1.00273791, 1)
    return [line + str(tle_checksum(line)) for line in (line1, line2)]


def write_gpredict_config(home, rotctld_port):
    """Gpredict's configuration under `home`/.config/Gpredict: one module
    with the satellite, the station, the rotator; no TLE updates."""
    conf = os.path.join(home, ".config", "Gpredict")
    for sub in ("modules", "satdata", "hwconf", "trsp"):
        os.makedirs(os.path.join(conf, sub))
    files = {
        "gpredict.cfg": "[GLOBAL]\nDEFAULT_QTH=zazo.qth\nOPEN_MODULES=%s\n"
                        "WINDOW_WIDTH=800\nWINDOW_HEIGHT=600\n"
                        "[TLE]\nAUTO_UPDATE_FREQ=0\n" % MODULE,
        "zazo.qth": "[QTH]\nDESCRIPTION=zazod test station\nLOCATION=Munich\n" +
                    "".join("%s=%s\n" % kv for kv in STATION.items()),
        "modules/%s.mod" % MODULE: "[GLOBAL]\nSATELLITES=%d;\nQTHFILE=zazo.qth\n"
                                   % CATALOGUE_NUMBER,
        # Its own .cat keeps Gpredict from copying its catalogue in.
        "satdata/zazo.cat": "zazod test\n%d\n" % CATALOGUE_NUMBER,
        "satdata/%d.sat" % CATALOGUE_NUMBER:
            "[Satellite]\nVERSION=1.1\nNAME=ZAZO-GEO\nNICKNAME=ZAZO-GEO\n"
            "TLE1=%s\nTLE2=%s\n" % tuple(geostationary_tle(
                CATALOGUE_NUMBER, SATELLITE_LONGITUDE,
                datetime.datetime.now(datetime.timezone.utc))),
        # Gpredict's own defaults, as its rotator editor writes them.
        "hwconf/zazod.rot": "[Rotator]\nHost=127.0.0.1\nPort=%d\nAzType=0\nMinAz=0\nMaxAz=360\n"
                            "MinEl=0\nMaxEl=90\nAzStopPos=0\nCycle=1000\nThreshold=5\n"
                            % rotctld_port,
    }
    for name, text in files.items():
        with open(os.path.join(conf, name), "w") as f:
            f.write(text)


def stop_process(proc, seconds=5):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(seconds)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(seconds)


class Desktop:
    """Xvfb on a display it picks, and xdotool on it."""

    def __init__(self, directory):
        read_end, write_end = os.pipe()
        self.log = open(os.path.join(directory, "xvfb.log"), "wb")
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
             "1024x768x24"], pass_fds=[write_end], stdout=self.log, stderr=self.log)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()  # written once the server takes clients
        if not number:
            self.stop()
            raise AssertionError("Xvfb did not start")
        self.display = ":" + number

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True,
                              text=True, timeout=10, env=dict(os.environ, DISPLAY=self.display))

    def windows(self):
        """The names of the mapped windows."""
        ids = self.xdotool("search", "--onlyvisible", "--name", ".").stdout.split()
        return [self.xdotool("getwindowname", w).stdout.strip() for w in ids]

    def wait_for_window(self, name, seconds):
        """The id of the visible window called `name`, once it is there."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            found = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % re.escape(name))
            if found.stdout.split():
                return found.stdout.split()[0]
            time.sleep(0.2)
        return None

    def width(self, window):
        geometry = self.xdotool("getwindowgeometry", window).stdout
        return int(re.search(r"Geometry: (\d+)x\d+", geometry).group(1))

    def click(self, window, x, y):
        self.xdotool("mousemove", "--window", window, x, y, "click", "1")

    def stop(self):
        stop_process(self.proc)
        self.log.close()


class GpredictRotorTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zazod-gpredict-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.z = SimZazod(ARGS.zazod, ARGS.library, extra=["-v"], prefix="zazod-gpredict-")
        self.addCleanup(self.z.cleanup)
        self.desktop = Desktop(self.dir)
        self.addCleanup(self.desktop.stop)

    def start_gpredict(self):
        home = os.path.join(self.dir, "home")
        write_gpredict_config(home, self.z.rot_port)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "DISPLAY": self.desktop.display, "GDK_BACKEND": "x11",
            "GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1",
            # Messages in English, numbers as in Germany.
            "LANG": "C.UTF-8", "LC_NUMERIC": LOCALE,
        }
        self.gpredict_log = os.path.join(self.dir, "gpredict.log")
        with open(self.gpredict_log, "wb") as log:
            proc = subprocess.Popen(["gpredict"], env=env, stdout=log, stderr=log, cwd=home)
        self.addCleanup(stop_process, proc)

    def state(self):
        """What a failure report shows: the windows, Gpredict's and zazod's logs."""
        with open(self.gpredict_log, "rb") as f:
            gpredict = f.read().decode("utf-8", "replace")[-3000:]
        return "windows: %r\ngpredict:\n%s\nzazod:\n%s" % (
            self.desktop.windows(), gpredict, self.z.log()[-6000:])

    def open_antenna_control(self):
        main = self.desktop.wait_for_window("Gpredict: " + MODULE, 30)
        self.assertIsNotNone(main, self.state())
        name = "Gpredict Rotator Control: " + MODULE
        for _ in range(3):
            # The module's menu button ends the row under the menu bar; its
            # eighth item is Antenna Control.
            self.desktop.click(main, self.desktop.width(main) - 19, 45)
            time.sleep(0.5)
            self.desktop.xdotool("key", *(["Down"] * 8 + ["Return"]))
            window = self.desktop.wait_for_window(name, 5)
            if window is not None:
                return window
            self.desktop.xdotool("key", "Escape")
        self.fail("no Antenna Control window\n" + self.state())

    def test_tracks_a_satellite_in_a_comma_locale(self):
        self.assertIn("de_DE.utf8", subprocess.run(["locale", "-a"], capture_output=True,
                                                   text=True).stdout.splitlines(),
                      "locale %s is not generated: scripts/install-deps makes it" % LOCALE)
        rotor = LineClient(self.z.rot_port)
        self.addCleanup(rotor.close)
        start = [float(v) for v in rotor.ask(b"p\n", 2)]

        self.start_gpredict()
        window = self.open_antenna_control()
        # Track (beside the satellite's name) and Engage (beside the device).
        self.desktop.click(window, 379, 196)
        time.sleep(0.3)
        self.desktop.click(window, self.desktop.width(window) - 58, 196)

        # Gpredict sends its target every cycle until the rotor is within
        # its threshold (5 degrees) of the satellite.
        target_line = re.compile(r"rotctld: [\d.:]+: 'P (\d+),(\d\d) (\d+),(\d\d)' -> '(.*?)'")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            targets = target_line.findall(self.z.log())
            if len(targets) >= 2:
                break
            self.z.check_alive()
            time.sleep(0.2)
        self.assertGreaterEqual(len(targets), 2, "no targets from Gpredict\n" + self.state())
        self.assertEqual({t[4] for t in targets}, {"RPRT 0\\x0a"}, self.state())
        self.assertNotRegex(self.z.log(), r"'P [^']*' -> 'RPRT -", self.state())
        az, el = (float("%s.%s" % t) for t in (targets[-1][0:2], targets[-1][2:4]))
        # The satellite as seen from the station, and far from where the
        # rotor stood.
        self.assertTrue(130 < az < 160 and 20 < el < 40, (az, el))
        self.assertGreater(azimuth_error(start[0], az), 20)
        self.z.wait_for_log("rotor: tracking started for rotctld", 10)

        # The simulated rotor turns onto the satellite (30 and 15 degrees a
        # second) and stays.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            now = [float(v) for v in rotor.ask(b"p\n", 2)]
            if azimuth_error(now[0], az) < 5 and abs(now[1] - el) < 5:
                break
            time.sleep(0.5)
        else:
            self.fail("rotor at %s, not on the satellite at %s %s\n%s" %
                      (now, az, el, self.state()))
        # And zazod shuts down cleanly after it (a sanitizer's report would
        # make it exit non-zero).
        rotor.close()
        self.assertEqual(self.z.stop(), 0, self.z.log())
        self.assertNotIn("Sanitizer", self.z.log())


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--zazod", required=True)
    parser.add_argument("--library", required=True)
    ARGS, rest = parser.parse_known_args()
    missing = [p for p in ("gpredict", "Xvfb", "xdotool") if shutil.which(p) is None]
    if missing:
        print("skipped: %s not installed (scripts/install-deps installs them)" %
              ", ".join(missing))
        sys.exit(SKIPPED)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
