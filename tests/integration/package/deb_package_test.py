#!/usr/bin/env python3
"""The Debian package, built from this build tree with cpack: its control
data and contents as dpkg-deb reads them, and the programs it holds, run
from the unpacked tree (zazod must find its own libzazo.so there, with no
--library)."""
import argparse
import os
import re
import socket
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None

# Every file the package must install, by its path in the package. The
# library and its pkg-config file lie in the library directory, which is
# lib or lib/<multiarch> depending on how the tree was configured.
LIBDIR = r"\./usr/lib(?:/[a-z0-9_-]+)?"
EXPECTED_FILES = [
    "./usr/bin/zazod",
    "./usr/bin/zazo",
    "./usr/include/zazo/zazo.h",
    "./usr/share/zazo/zlmdrv.ini.example",
    "./usr/lib/systemd/system/zazod.service",
    "./etc/default/zazod",
    "./usr/share/man/man8/zazod.8.gz",
    "./usr/share/man/man1/zazo.1.gz",
    "./usr/share/bash-completion/completions/zazod",
    "./usr/share/bash-completion/completions/zazo",
]


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=120, **kwargs)


class DebPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="zazo-deb-")
        run("cpack", "-G", "DEB", "-B", cls.tmp.name, "--config",
            os.path.join(ARGS.build_dir, "CPackConfig.cmake"))
        debs = [f for f in os.listdir(cls.tmp.name) if f.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(cls.tmp.name, debs[0])
        cls.root = os.path.join(cls.tmp.name, "root")
        run("dpkg-deb", "-x", cls.deb, cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).stdout.strip()

    def test_control_data(self):
        self.assertEqual(self.field("Package"), "zazo")
        self.assertRegex(self.field("Version"), r"^\d+\.\d+\.\d+$")
        depends = self.field("Depends")
        for needed in ("adduser", "libc6", "libstdc++6"):
            self.assertIn(needed, depends)
        info = run("dpkg-deb", "-I", self.deb).stdout
        for script in ("postinst", "prerm", "postrm", "conffiles"):
            self.assertRegex(info, r"\b%s\b" % script)
        conffiles = run("dpkg-deb", "-I", self.deb, "conffiles").stdout.split()
        self.assertEqual(conffiles, ["/etc/default/zazod"])

    def test_contents(self):
        listing = run("dpkg-deb", "-c", self.deb).stdout
        paths = {line.split()[5] for line in listing.splitlines() if len(line.split()) >= 6}
        missing = [p for p in EXPECTED_FILES if p not in paths]
        self.assertEqual(missing, [], listing)
        # The soname link points at the versioned file.
        self.assertRegex(listing, LIBDIR + r"/libzazo\.so\.0 -> libzazo\.so\.\d")
        self.assertRegex(listing, LIBDIR + r"/pkgconfig/zazo\.pc\n")

    def test_unit_names_installed_paths(self):
        with open(os.path.join(self.root, "usr/lib/systemd/system/zazod.service")) as f:
            unit = f.read()
        self.assertIn("ExecStart=/usr/bin/zazod ", unit)
        self.assertIn("EnvironmentFile=-/etc/default/zazod", unit)
        self.assertIn("User=zazod", unit)
        self.assertNotIn("@", unit)  # every placeholder filled in
        with open(os.path.join(self.root, "etc/default/zazod")) as f:
            self.assertIn('ZAZOD_OPTIONS="--board sim"', f.read())

    def test_man_pages_follow_help(self):
        zazod = os.path.join(self.root, "usr/bin/zazod")
        help_text = run(zazod, "--help").stdout
        page = run("man", "-l", "-P", "cat",
                   os.path.join(self.root, "usr/share/man/man8/zazod.8.gz"),
                   env=dict(os.environ, MANWIDTH="200")).stdout
        options = set(re.findall(r"--[a-z][a-z0-9-]+", help_text))
        self.assertIn("--board", options)
        missing = sorted(o for o in options if o not in page)
        self.assertEqual(missing, [])

    def man_page(self, path):
        return run("man", "-l", "-P", "cat", os.path.join(self.root, path),
                   env=dict(os.environ, MANWIDTH="200")).stdout

    def test_man_pages_hold_every_section(self):
        sections = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS",
                    "EXAMPLES", "SEE ALSO"]
        for path, extra in (("usr/share/man/man8/zazod.8.gz", ["SIGNALS"]),
                            ("usr/share/man/man1/zazo.1.gz", ["COMMANDS"])):
            with self.subTest(path):
                headings = set(re.findall(r"^([A-Z][A-Z ]+)$", self.man_page(path), re.M))
                self.assertEqual(sorted(set(sections + extra) - headings), [])

    def test_zazo_man_page_lists_every_subcommand(self):
        zazo = os.path.join(self.root, "usr/bin/zazo")
        page = self.man_page("usr/share/man/man1/zazo.1.gz")

        def walk(words):
            text = run(zazo, *words, "--help").stdout
            block = re.search(r"^Subcommands:\n((?:  .*\n?)+)", text, re.M)
            if not block:
                return [" ".join(["zazo"] + words)]
            found = []
            for name in re.findall(r"^  ([a-z][a-z-]*)", block.group(1), re.M):
                found += walk(words + [name])
            return found

        commands = walk([])
        self.assertIn("zazo rotor goto", commands)
        missing = [c for c in commands if c not in page]
        self.assertEqual(missing, [])

    def service_command(self, key="ExecStart"):
        """The unit's ExecStart (or another Exec line) as systemd would run
        it: %S the state directory root, $ZAZOD_OPTIONS from the defaults
        file, the programs from the unpacked tree."""
        with open(os.path.join(self.root, "usr/lib/systemd/system/zazod.service")) as f:
            exec_start = re.search(r"^" + key + r"=(.*)$", f.read(), re.M).group(1)
        with open(os.path.join(self.root, "etc/default/zazod")) as f:
            options = re.search(r'^ZAZOD_OPTIONS="([^"]*)"', f.read(), re.M).group(1)
        state = os.path.join(self.tmp.name, "state")
        os.makedirs(os.path.join(state, "zazo"), exist_ok=True)
        command = []
        for word in exec_start.split():
            if word == "$ZAZOD_OPTIONS":
                command += options.split()
            else:
                command.append(word.replace("%S", state))
        self.assertEqual(command[0], "/usr/bin/zazod")
        command[0] = os.path.join(self.root, "usr/bin/zazod")
        return command

    def test_stop_post_switches_the_relays_off_and_exits(self):
        # What the service manager runs once zazod has ended, however: on
        # the simulated board it has nothing to write and says so.
        command = self.service_command("ExecStopPost")
        self.assertEqual(command[-1], "--relays-off")
        done = run(*command)
        self.assertIn("relays off: the simulated board's relays ended with its process", done.stderr)
        with open(os.path.join(self.root, "usr/lib/systemd/system/zazod.service")) as f:
            unit = f.read()
        # A hung or stopped zazod: the watchdog's abort, then the kill, then
        # the relays off, within 15 s.
        watchdog = int(re.search(r"^WatchdogSec=(\d+)$", unit, re.M).group(1))
        abort = int(re.search(r"^TimeoutAbortSec=(\d+)$", unit, re.M).group(1))
        self.assertLessEqual(watchdog + abort, 12)
        # Where zazod records the card's Port it holds, for this command.
        self.assertRegex(unit, r"(?m)^RuntimeDirectory=zazo$")

    def test_unpacked_zazod_runs_as_the_service_does_on_its_own_library(self):
        zazod = os.path.join(self.root, "usr/bin/zazod")
        zazo = os.path.join(self.root, "usr/bin/zazo")
        self.assertRegex(run(zazod, "--version").stdout, r"^zazod \d+\.\d+\.\d+")
        self.assertRegex(run(zazo, "--version").stdout, r"^zazo \d+\.\d+\.\d+")
        log_path = os.path.join(self.tmp.name, "zazod.log")
        # The service's own command line, on free ports.
        command = self.service_command() + ["--rotctld-port", "0", "--rigctld-port", "0",
                                            "--http-port", "0"]
        self.assertIn("--board", command)
        with open(log_path, "wb") as log:
            proc = subprocess.Popen(command, stdout=log, stderr=log)
        try:
            port = None
            deadline = time.monotonic() + 30
            while port is None and time.monotonic() < deadline:
                with open(log_path) as f:
                    m = re.search(r"rotctld listening on 127\.0\.0\.1:(\d+)", f.read())
                port = int(m.group(1)) if m else None
                self.assertIsNone(proc.poll(), open(log_path).read())
                time.sleep(0.05)
            self.assertIsNotNone(port, open(log_path).read())
            with open(log_path) as f:
                log_text = f.read()
            m = re.search(r"driver (\S+) enabled", log_text)
            self.assertIsNotNone(m, log_text)
            library = os.path.realpath(m.group(1))
            self.assertTrue(library.startswith(os.path.realpath(self.root) + "/usr/lib/"), library)
            with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
                s.sendall(b"p\n")
                reply = b""
                while reply.count(b"\n") < 2:
                    chunk = s.recv(100)
                    self.assertTrue(chunk)
                    reply += chunk
            az, el = (float(v) for v in reply.split())
            self.assertTrue(0 <= az < 360 and -90 <= el <= 180, reply)
        finally:
            proc.terminate()
            self.assertEqual(proc.wait(30), 0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
