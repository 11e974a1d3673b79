#!/usr/bin/env python3
"""zazod against what hamlib's clients and hamlib's own daemons do.

ConformanceTest sends every command hamlib 4.5.4 knows to zazod and to
`rotctld -m 1` / `rigctld -m 1` and compares the replies' shapes
(hamlib_conformance.py, with its list of expected differences).
ReplayTest replays what real clients send, as recorded from them, against
zazod. Every daemon here is started by the test on loopback ports and
stopped by its process id; every wait is bounded.
"""
import argparse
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


NUMBER = r"-?\d+(\.\d+)?"
ROT_STATE = r"1\n1\nmin_az=.*\nmax_az=.*\nmin_el=.*\nmax_el=.*\nsouth_zero=0\nrot_type=AzEl\ndone\n"

# hamlib 4.5.4's rotctl -m 2, one run per command (its handshake, the
# command, q), as traced through a logging proxy.
NETROTCTL = [
    (b"\\dump_state\n", 9, ROT_STATE),
    (b"P 270.000000 45.000000\n", 1, "RPRT 0\n"),
    (b"p\n", 2, NUMBER + "\n" + NUMBER + "\n"),
    (b"M 8 50\n", 1, "RPRT 0\n"),
    (b"S\n", 1, "RPRT 0\n"),
    (b"K\n", 1, "RPRT 0\n"),
    (b"_\n", 1, ".+\n"),
]
# hamlib 4.5.4's rigctl -m 2: the open, then F, M (after its lock check) and
# the reads the CLI sends.
NETRIGCTL = [
    (b"\\chk_vfo\n", 1, "0\n"),
    (b"\\dump_state\n", b"done", "1\n2\n0\n(.*\n)*done\n"),
    (b"v\n", 1, "VFOA\n"),
    (b"f\n", 1, r"\d+\n"),
    (b"f\n", 1, r"\d+\n"),
    (b"s\n", 2, "0\nVFOA\n"),
    (b"m\n", 2, ".+\n.+\n"),
    (b"\\get_powerstat\n", 1, "1\n"),
    (b"F 145900000.000000\n", 1, "RPRT 0\n"),
    (b"\\get_lock_mode\n", 1, "0\n"),
    (b"M FM 15000\n", 1, "RPRT 0\n"),
    (b"f\n", 1, "145900000\n"),
    (b"m\n", 2, "FM\n15000\n"),
    (b"V Sub\n", 1, "RPRT 0\n"),
    (b"f\n", 1, "145900000\n"),  # split off: the transmit side follows
    (b"V Main\n", 1, "RPRT 0\n"),
    (b"q\n", 1, "RPRT 0\n"),
]
# Gpredict 2.3's rotator loop in a comma locale (its "P %.2f %.2f" under
# LC_NUMERIC=de_DE.UTF-8), engage to disengage.
GPREDICT_ROTOR_COMMA = [
    (b"p\n", 2, NUMBER + "\n" + NUMBER + "\n"),
    (b"P 161,35 35,71\n", 1, "RPRT 0\n"),
    (b"p\n", 2, NUMBER + "\n" + NUMBER + "\n"),
    (b"P 161,35 35,71\n", 1, "RPRT 0\n"),
    (b"p\n", 2, NUMBER + "\n" + NUMBER + "\n"),
    (b"P 162,10 35,90\n", 1, "RPRT 0\n"),
    (b"S\n", 1, "RPRT 0\n"),
]
# Gpredict 2.3's "Duplex TRX" radio: split on with the uplink VFO, then each
# cycle t f [F f] i [I i], the downlink on F and the uplink on I.
GPREDICT_DUPLEX = [
    (b"S 1 VFOA\n", 1, "RPRT 0\n"),
    (b"t\n", 1, "RPRT -11\n"),
    (b"F  435890000\n", 1, "RPRT 0\n"),
    (b"f\n", 1, "435890000\n"),
    (b"I  145890000\n", 1, "RPRT 0\n"),
    (b"i\n", 1, "145890000\n"),
    (b"t\n", 1, "RPRT -11\n"),
    (b"f\n", 1, "435890000\n"),
    (b"F  435888981\n", 1, "RPRT 0\n"),
    (b"f\n", 1, "435888981\n"),
    (b"i\n", 1, "145890000\n"),
    (b"I  145891019\n", 1, "RPRT 0\n"),
    (b"i\n", 1, "145891019\n"),
    (b"q\n", 1, "RPRT 0\n"),
]
# WSJT-X 2.6's network rig (hamlib's NET rigctl): its open, split off, the
# dial frequency and "Mode: Data/Pkt", then its poll of f, m and s. PTT is
# VOX or DTR, so no T goes out.
WSJTX_OPEN_AND_TUNE = NETRIGCTL[:8] + [
    (b"S 0 VFOA\n", 1, "RPRT 0\n"),
    (b"F 144174000.000000\n", 1, "RPRT 0\n"),
    (b"\\get_lock_mode\n", 1, "0\n"),
    (b"M PKTUSB -1\n", 1, "RPRT 0\n"),
    (b"f\n", 1, "144174000\n"),
    (b"m\n", 2, "PKTUSB\n2400\n"),
    (b"s\n", 2, "0\nVFOA\n"),
    (b"M USB -1\n", 1, "RPRT 0\n"),
    (b"m\n", 2, "USB\n2400\n"),
]
# Look4Sat's long command names, rotor and radio.
LOOK4SAT_ROTOR = [
    (b"\\set_pos 161.35 35.71\n", 1, "RPRT 0\n"),
    (b"\\get_pos\n", 2, NUMBER + "\n" + NUMBER + "\n"),
    (b"\\stop\n", 1, "RPRT 0\n"),
]
LOOK4SAT_RADIO = [
    (b"\\set_freq 435000000\n", 1, "RPRT 0\n"),
    (b"\\get_freq\n", 1, "435000000\n"),
    (b"\\set_mode FM 0\n", 1, "RPRT 0\n"),
    (b"\\get_mode\n", 2, "FM\n15000\n"),
]


class ReplayTest(unittest.TestCase):
    def start(self, settings=None, extra=()):
        z = start_zazod(settings, extra)
        self.addCleanup(z.cleanup)
        return z

    def replay(self, port, transcript):
        link = LineClient(port)
        self.addCleanup(link.close)
        for request, lines, pattern in transcript:
            reply = link.reply(request, lines)
            self.assertRegex(reply, "^" + pattern + "$", request)

    def test_netrotctl_netrigctl_and_look4sat(self):
        z = self.start()
        for transcript in (NETROTCTL, LOOK4SAT_ROTOR):
            self.replay(z.port("rotctld"), transcript)
        for transcript in (NETRIGCTL, LOOK4SAT_RADIO):
            self.replay(z.port("rigctld"), transcript)

    def test_gpredict_rotor_in_a_comma_locale(self):
        z = self.start()
        self.replay(z.port("rotctld"), GPREDICT_ROTOR_COMMA)
        self.assertNotIn("RPRT -1", z.log())

    def test_gpredict_duplex(self):
        z = self.start()
        self.replay(z.port("rigctld"), GPREDICT_DUPLEX)

    def test_wsjtx_open_and_tune(self):
        z = self.start()
        self.replay(z.port("rigctld"), WSJTX_OPEN_AND_TUNE)

    def test_gpredict_two_radios(self):
        # The downlink radio (Type RX) on the rigctld port, the uplink radio
        # (Type TX) on the transmitter's port: t f [F f] on each, every cycle.
        z = self.start(extra=["--rigctld-tx-port", "0"])
        down = LineClient(z.port("rigctld"))
        up = LineClient(z.port("rigctld-tx"))
        self.addCleanup(down.close)
        self.addCleanup(up.close)
        for downlink, uplink in ((435890000, 145890000), (435888981, 145891019)):
            for link, hz in ((down, downlink), (up, uplink)):
                self.assertEqual(link.reply(b"t\n", 1), "RPRT -11\n")
                self.assertEqual(link.reply(b"F %10d\n" % hz, 1), "RPRT 0\n")
                self.assertEqual(link.reply(b"f\n", 1), "%d\n" % hz)
        # Each radio stays where its own connection tuned it.
        self.assertEqual(down.reply(b"f\n", 1), "435888981\n")
        self.assertEqual(up.reply(b"f\n", 1), "145891019\n")
        # The transmitter (the FT-847 on Port A) and the receiver (the
        # IC-910H on Port B) both got their bytes.
        self.assertNotEqual(z.bytes_of(z.port_a), b"")
        self.assertNotEqual(z.bytes_of(z.port_b), b"")

    def test_gpredict_receive_only(self):
        # The IC-910H alone, receiving 144 and 430 MHz; nothing transmits.
        z = self.start(example_settings(Radio1="None", Radio1Bands="0000", Radio3="None",
                                        Radio3Bands="0000"))
        down = LineClient(z.port("rigctld"))
        self.addCleanup(down.close)
        for hz in (435000000, 435000100):
            self.assertEqual(down.reply(b"t\n", 1), "RPRT -11\n")
            self.assertEqual(down.reply(b"f\n", 1), "%d\n" % (hz - 100 if hz % 1000 else 0))
            self.assertEqual(down.reply(b"F %10d\n" % hz, 1), "RPRT 0\n")
        self.assertEqual(down.reply(b"f\n", 1), "435000100\n")
        z.wait_for_log("no radio slot transmits on 430 MHz: tuning the receiver alone", 5)
        self.assertEqual(z.bytes_of(z.port_a), b"")
        # The IC-910H's CI-V frequency: 435.000100 MHz, least significant
        # byte first.
        self.assertIn(bytes.fromhex("00 01 00 35 04"), z.bytes_of(z.port_b))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--zazod", required=True)
    parser.add_argument("--library", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
