#!/usr/bin/env python3
"""zazod against what hamlib's clients and hamlib's own daemons do.

ConformanceTest sends every command hamlib 4.5.4 knows to zazod and to
`rotctld -m 1` / `rigctld -m 1` and compares the replies' shapes
(hamlib_conformance.py, with its list of expected differences).
ReplayTest replays what real clients send against zazod: the files in
replays/, captured from the clients themselves (hamlib's NET clients,
Gpredict, WSJT-X), or read from the source of one that cannot run here
(Look4Sat, an Android app); each file says how. Every daemon here is
started by the test on loopback ports and stopped by its process id; every
wait is bounded.
"""
import argparse
import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import hamlib_conformance as conformance  # noqa: E402
from zazod_sim import HamlibDaemon, LineClient, SimZazod, example_settings  # noqa: E402

ARGS = None


def start_zazod(settings=None, extra=()):
    """zazod on the simulated board: `settings` as its zlmdrv.ini (None: the
    demo profile), `extra` options."""
    return SimZazod(ARGS.zazod, ARGS.library, settings, extra, prefix="zazod-clients-")


class ConformanceTest(unittest.TestCase):
    def setUp(self):
        self.z = start_zazod()
        self.addCleanup(self.z.cleanup)

    def check(self, program, daemon, commands, ours, theirs_sentinel_answers):
        hamlib = HamlibDaemon(program)
        self.addCleanup(hamlib.stop)
        mine = conformance.DaemonLink(ours[0], ours[1])
        theirs = conformance.DaemonLink(hamlib.port, theirs_sentinel_answers)
        problems, unused, sent = conformance.compare(daemon, commands, mine, theirs)
        mine.close()
        theirs.close()
        print("%s: %d lines compared" % (daemon, sent), file=sys.stderr)
        self.maxDiff = None
        self.assertEqual(problems, [])
        self.assertEqual(unused, [], "listed differences that no longer occur")

    def test_rotctld(self):
        self.check("rotctld", "rotctld", conformance.ROTOR_COMMANDS,
                   (self.z.port("rotctld"),
                    [b"Zelmoor rotor (zazod)\n", b"get_info:\nInfo: Zelmoor rotor (zazod)\nRPRT 0\n"]),
                   [b"Dummy rotator\n", b"get_info:\nInfo: Dummy rotator\nRPRT 0\n"])

    def test_rigctld(self):
        self.check("rigctld", "rigctld", conformance.RIG_COMMANDS,
                   (self.z.port("rigctld"),
                    [b"Zelmoor radios (zazod)\n",
                     b"get_info:\nInfo: Zelmoor radios (zazod)\nRPRT 0\n"]),
                   # After an extended \\chk_vfo hamlib answers the next command
                   # extended too.
                   [b"Nothing much (dummy)\n"] +
                   [b"get_info:%sInfo: Nothing much (dummy)%sRPRT 0\n" % (s, s)
                    for s in (b"\n", b";", b"|", b",")])


REPLAYS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "replays")


def load_replay(name):
    """The replay file replays/`name`.replay: a list of (connection, request,
    [expected reply lines]) in the order the client sent them, and whether
    the client reads each reply before its next request.

    A line `NAME> text` is a request `text` on connection NAME (no name: the
    client's only one), sent as it stands with its newline; `NAME< regex` a
    line of zazod's reply, matched whole; `NAME<... text` any reply lines up
    to and including `text`; `! pipelined` says the client writes every
    request without reading a reply (the replies, written after each
    request all the same, are read at the end); `#` starts a comment line."""
    steps, pipelined = [], False
    with open(os.path.join(REPLAYS, name + ".replay"), encoding="latin-1") as f:
        for number, line in enumerate(f.read().split("\n"), 1):
            if not line or line.startswith("#"):
                continue
            if line == "! pipelined":
                pipelined = True
                continue
            m = re.match(r"^(\w*)(>|<\.\.\.|<) (.*)$", line)
            if m is None:
                raise ValueError("%s.replay:%d: not a replay line: %r" % (name, number, line))
            conn, kind, text = m.groups()
            if kind == ">":
                steps.append((conn, text.encode("latin-1") + b"\n", []))
            else:
                # A reply line belongs to its connection's latest request.
                mine = [step for step in steps if step[0] == conn]
                if not mine:
                    raise ValueError("%s.replay:%d: a reply without its request" % (name, number))
                mine[-1][2].append((kind == "<...", text))
    return steps, pipelined


class ReplayTest(unittest.TestCase):
    def start(self, settings=None, extra=()):
        z = start_zazod(settings, extra)
        self.addCleanup(z.cleanup)
        return z

    def replay(self, name, ports):
        """Replays replays/`name`.replay against zazod, each connection of
        the file on its port in `ports` (by connection name)."""
        steps, pipelined = load_replay(name)
        links = {}
        for conn, port in ports.items():
            links[conn] = LineClient(port)

        def check(conn, request, expected):
            for until, text in expected:
                if until:
                    links[conn].lines(text.encode("latin-1"))  # fails without it
                else:
                    got = links[conn].lines(1)[0]
                    self.assertRegex(got, "^(%s)$" % text, (name, request))

        for conn, request, expected in steps:
            links[conn].send(request)
            if not pipelined:
                check(conn, request, expected)
        if pipelined:
            for step in steps:
                check(*step)
        # The client leaves, as each of these does at the end: a tracker
        # that stayed would own the rotor for the next replay.
        for conn, link in links.items():
            self.assertEqual(link.buf, b"", (name, conn, "reply lines the client did not expect"))
            link.close()

    def test_hamlib_net_clients(self):
        z = self.start()
        self.replay("netrotctl", {"": z.port("rotctld")})
        self.replay("netrigctl", {"": z.port("rigctld")})

    def test_gpredict_rotor_in_a_comma_locale(self):
        z = self.start()
        self.replay("gpredict-rotor-comma", {"": z.port("rotctld")})
        self.assertNotIn("RPRT -1", z.log())

    def test_gpredict_duplex(self):
        z = self.start()
        self.replay("gpredict-duplex", {"": z.port("rigctld")})

    def test_wsjtx_open_and_tune(self):
        z = self.start()
        self.replay("wsjtx-open-and-tune", {"": z.port("rigctld")})

    def test_look4sat(self):
        # Each on a zazod of its own: the first one's targets make it the
        # rotor's owner until zazod has seen it leave.
        self.replay("look4sat-3-rotor", {"": self.start().port("rotctld")})
        z = self.start()
        self.replay("look4sat-4", {"rotor": z.port("rotctld"), "radio": z.port("rigctld")})

    def test_gpredict_two_radios(self):
        # The downlink radio (Type RX only) on the rigctld port, the uplink
        # radio (Type TX only) on the transmitter's port.
        z = self.start(extra=["--rigctld-tx-port", "0"])
        self.replay("gpredict-two-radios", {"down": z.port("rigctld"), "up": z.port("rigctld-tx")})
        # The transmitter (the FT-847 on Port A) and the receiver (the
        # IC-910H on Port B) both got their bytes.
        self.assertNotEqual(z.bytes_of(z.port_a), b"")
        self.assertNotEqual(z.bytes_of(z.port_b), b"")

    def test_gpredict_receive_only(self):
        # The IC-910H alone, receiving 144 and 430 MHz; nothing transmits.
        z = self.start(example_settings(Radio1="None", Radio1Bands="0000", Radio3="None",
                                        Radio3Bands="0000"))
        self.replay("gpredict-receive-only", {"": z.port("rigctld")})
        z.wait_for_log("no radio slot transmits on 430 MHz: tuning the receiver alone", 5)
        self.assertEqual(z.bytes_of(z.port_a), b"")
        # The IC-910H's CI-V frequency of the last tuning, 435.793235 MHz,
        # least significant byte first.
        self.assertIn(bytes.fromhex("35 32 79 35 04"), z.bytes_of(z.port_b))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--zazod", required=True)
    parser.add_argument("--library", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
