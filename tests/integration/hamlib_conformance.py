"""The same command lines sent to zazod and to hamlib's own daemons, and
their replies compared by shape.

Every command that hamlib 4.5.4's rotctld and rigctld know goes out in its
short form (a letter, or the single byte hamlib gives the long-form-only
ones) and its long form, each plain and with the extended-protocol prefixes
'+', ';', '|' and ','. A reply's shape is what a client parses: the RPRT
code, the number of value lines, and in the extended protocol the header
(which echoes the arguments) and each record's label. Values are not
compared: hamlib's dummy backends make theirs up.

Where zazod's reply differs from hamlib's, the difference must be one this
file lists, with its reason, in EXPECTED_DIFFERENCES; a listed difference
that no longer occurs fails as well, so the list stays the truth.
"""
import socket
import time

# hamlib 4.5.4's rotctld commands: (short form, long name, arguments).
# None: no short form. The arguments are valid for both daemons where the
# command takes any.
ROTOR_COMMANDS = [
    ("P", "set_pos", "90 45"),
    ("p", "get_pos", ""),
    ("K", "park", ""),
    ("S", "stop", ""),
    ("R", "reset", "1"),
    ("M", "move", "8 50"),
    ("V", "set_level", "SPEED 10"),
    ("v", "get_level", "SPEED"),
    ("U", "set_func", "NONE 1"),
    ("u", "get_func", "NONE"),
    ("X", "set_parm", "NONE 1"),
    ("x", "get_parm", "NONE"),
    ("C", "set_conf", "min_az -180"),
    ("_", "get_info", ""),
    ("s", "get_status", ""),
    ("w", "send_cmd", "X"),
    ("1", "dump_caps", ""),
    ("\x8f", "dump_state", ""),
    ("L", "lonlat2loc", "10 50 6"),
    ("l", "loc2lonlat", "JN58td"),
    ("D", "dms2dec", "10 20 30 0"),
    ("d", "dec2dms", "10.5"),
    ("E", "dmmm2dec", "10 20.5 0"),
    ("e", "dec2dmmm", "10.5"),
    ("B", "qrb", "10 50 11 51"),
    ("A", "a_sp2a_lp", "90"),
    ("a", "d_sp2d_lp", "1000"),
    ("\x8c", "pause", "0"),
]

# hamlib 4.5.4's rigctld commands. The frequencies lie in the bands the
# board's radios serve, the modes are ones both daemons take.
RIG_COMMANDS = [
    ("F", "set_freq", "145900000"),
    ("f", "get_freq", ""),
    ("M", "set_mode", "FM 15000"),
    ("m", "get_mode", ""),
    ("I", "set_split_freq", "435000000"),
    ("i", "get_split_freq", ""),
    ("X", "set_split_mode", "USB 2400"),
    ("x", "get_split_mode", ""),
    ("K", "set_split_freq_mode", "435000000 USB 2400"),
    ("k", "get_split_freq_mode", ""),
    ("S", "set_split_vfo", "1 VFOB"),
    ("s", "get_split_vfo", ""),
    ("N", "set_ts", "100"),
    ("n", "get_ts", ""),
    ("L", "set_level", "AF 0.5"),
    ("l", "get_level", "AF"),
    ("U", "set_func", "NB 1"),
    ("u", "get_func", "NB"),
    ("P", "set_parm", "BACKLIGHT 0.5"),
    ("p", "get_parm", "BACKLIGHT"),
    ("G", "vfo_op", "UP"),
    ("g", "scan", "STOP 0"),
    ("A", "set_trn", "OFF"),
    ("a", "get_trn", ""),
    ("R", "set_rptr_shift", "+"),
    ("r", "get_rptr_shift", ""),
    ("O", "set_rptr_offs", "600000"),
    ("o", "get_rptr_offs", ""),
    ("C", "set_ctcss_tone", "885"),
    ("c", "get_ctcss_tone", ""),
    ("D", "set_dcs_code", "23"),
    ("d", "get_dcs_code", ""),
    ("\x90", "set_ctcss_sql", "885"),
    ("\x91", "get_ctcss_sql", ""),
    ("\x92", "set_dcs_sql", "23"),
    ("\x93", "get_dcs_sql", ""),
    ("V", "set_vfo", "VFOA"),
    ("v", "get_vfo", ""),
    ("T", "set_ptt", "0"),
    ("t", "get_ptt", ""),
    ("E", "set_mem", "1"),
    ("e", "get_mem", ""),
    ("H", "set_channel", "1"),
    ("h", "get_channel", "1 1"),
    ("B", "set_bank", "1"),
    ("_", "get_info", ""),
    ("J", "set_rit", "100"),
    ("j", "get_rit", ""),
    ("Z", "set_xit", "100"),
    ("z", "get_xit", ""),
    ("Y", "set_ant", "1 0"),
    ("y", "get_ant", "1"),
    ("\x87", "set_powerstat", "1"),
    ("\x88", "get_powerstat", ""),
    ("\x89", "send_dtmf", "123"),
    ("\x8a", "recv_dtmf", ""),
    # '*' is reset's letter, but both daemons read a leading '*' as the
    # extended-protocol prefix, so only the long form can reach it.
    (None, "reset", "0"),
    ("w", "send_cmd", "X"),
    ("W", "send_cmd_rx", "X 1"),
    ("b", "send_morse", "CQ"),
    ("\xbb", "stop_morse", ""),
    ("\x94", "send_voice_mem", "1"),
    ("\x8b", "get_dcd", ""),
    ("\x8d", "set_twiddle", "0"),
    ("\x8e", "get_twiddle", ""),
    ("\x97", "uplink", "0"),
    ("\x95", "set_cache", "500"),
    ("\x96", "get_cache", ""),
    ("2", "power2mW", "0.5 145900000 FM"),
    ("4", "mW2power", "500 145900000 FM"),
    ("1", "dump_caps", ""),
    ("3", "dump_conf", ""),
    ("\x8f", "dump_state", ""),
    ("\xf0", "chk_vfo", ""),
    ("\xf2", "set_vfo_opt", "0"),
    ("\xf3", "get_vfo_info", "VFOA"),
    ("\xf5", "get_rig_info", ""),
    ("\xf4", "get_vfo_list", ""),
    ("\xf6", "get_modes", ""),
    ("\xf9", "get_clock", ""),
    ("\xf8", "set_clock", "20270101T000000"),
    ("\x8c", "pause", "0"),
    ("\x98", "password", "x"),
    ("\xf7", "get_mode_bandwidths", "FM"),
    ("\xa0", "set_separator", "|"),
    ("\xa1", "get_separator", ""),
    ("\xa2", "set_lock_mode", "0"),
    ("\xa3", "get_lock_mode", ""),
    ("\xa4", "send_raw", "; X"),
]
# Not sent: halt (0xf1) stops hamlib's daemon, wait_morse (0xbc) may wait
# for morse that never ends, q/Q close the connection (the replays test them).

PREFIXES = ["", "+", ";", "|", ","]

# Sent to zazod alone, which must refuse them with -11: hamlib's dummy takes
# the rest of the line as a raw command and waits about a second for a
# radio's answer to each.
ZAZOD_ONLY = {"send_cmd", "send_cmd_rx"}

# Why zazod's reply differs from hamlib's, by daemon and long name. The kind
# says what zazod answers instead:
#   "unavailable": RPRT -11 in every form: the board has nothing behind it;
#   "content":     a reply of zazod's own shape (its caps, its state, its
#                  status words, its VFO and mode lists) where hamlib gives
#                  the dummy's.
# Each entry gives its reason.
UNAVAILABLE_ROTOR = {
    "reset": "the controller has no reset",
    "set_level": "no levels", "get_level": "no levels",
    "get_func": "no functions",
    "set_parm": "no parameters", "get_parm": "no parameters",
    "set_conf": "no backend configuration",
    "lonlat2loc": "locator sums are the client's", "loc2lonlat": "locator sums are the client's",
    "dms2dec": "locator sums are the client's", "dec2dms": "locator sums are the client's",
    "dmmm2dec": "locator sums are the client's", "dec2dmmm": "locator sums are the client's",
    "qrb": "locator sums are the client's", "a_sp2a_lp": "locator sums are the client's",
    "d_sp2d_lp": "locator sums are the client's", "pause": "the daemon does not sleep for a client",
}
# (get_ptt, set_vfo_opt, stop_morse and reset are -11 on both: the dummy
# lacks them too.)
UNAVAILABLE_RIG = {name: "the board's radios take frequency and mode only" for name in [
    "set_ts", "get_ts", "set_level", "get_level", "set_func", "get_func", "set_parm", "get_parm",
    "vfo_op", "scan", "set_trn", "get_trn", "set_rptr_shift", "get_rptr_shift", "set_rptr_offs",
    "get_rptr_offs", "set_ctcss_tone", "get_ctcss_tone", "set_dcs_code", "get_dcs_code",
    "set_ctcss_sql", "get_ctcss_sql", "set_dcs_sql", "get_dcs_sql", "set_ptt", "set_mem", "get_mem", "set_channel", "get_channel", "set_bank", "set_rit", "get_rit",
    "set_xit", "get_xit", "set_ant", "get_ant", "send_dtmf", "recv_dtmf", "send_morse", "send_voice_mem", "get_dcd", "set_twiddle",
    "get_twiddle", "uplink", "set_cache", "get_cache", "power2mW", "mW2power", "dump_caps",
    "dump_conf", "get_vfo_info", "get_rig_info", "get_vfo_list", "get_modes",
    "get_clock", "set_clock", "pause", "password", "get_mode_bandwidths", "set_separator",
    "get_separator", "set_lock_mode", "send_raw"]}
CONTENT_ROTOR = {
    "dump_caps": "zazod's caps list what this rotor does, M's unused speed among them",
}
CONTENT_RIG = {
    "dump_state": "zazod's ranges are the board's four bands and its five modes",
}
EXPECTED_DIFFERENCES = {
    "rotctld": dict([(n, ("unavailable", r)) for n, r in UNAVAILABLE_ROTOR.items()] +
                    [(n, ("content", r)) for n, r in CONTENT_ROTOR.items()]),
    "rigctld": dict([(n, ("unavailable", r)) for n, r in UNAVAILABLE_RIG.items()] +
                    [(n, ("content", r)) for n, r in CONTENT_RIG.items()]),
}


def without_hamlib_slips(name, prefix, reply):
    """hamlib 4.5.4's reply to `name` with the two slips of its rigctld
    taken out, which are no part of the protocol and which no client reads:

    - `\\get_lock_mode` is the one get command that its command table does
      not mark as answering with values, so the plain form ends with the
      `RPRT 0` of a set command after the value. Its own NET client reads the
      value line and throws the rest away before its next command.
    - `\\chk_vfo` in the extended protocol is answered as one bare record
      ("ChkVFO: 0"), on purpose, as its source says; with a separator other
      than newline, the newline that would end the record list follows that
      record's own, an empty line. (It also leaves the extended protocol on
      for the next command: the sentinels' answers allow for that.)

    zazod answers both as the rest of the protocol reads: the value alone,
    and the bare record alone."""
    if reply is None:
        return reply
    if name == "get_lock_mode" and not prefix and reply.endswith("\nRPRT 0\n"):
        return reply[:-len("RPRT 0\n")]
    if name == "chk_vfo" and prefix not in ("", "+") and reply.endswith("\n\n"):
        return reply[:-1]
    return reply


def lines_for(commands):
    """(long name, request line) for every form and prefix of each command."""
    out = []
    for short, name, args in commands:
        for head in ([short] if short else []) + ["\\" + name]:
            for prefix in PREFIXES:
                line = prefix + head + (" " + args if args else "")
                out.append((name, line))
    return out


def shape(reply, prefix):
    """What a client parses of one reply to a line sent with `prefix`: in
    the extended protocol the header, each record's label and the RPRT
    record; in the default one the RPRT line, or the number of value lines
    (and a closing RPRT line, if any)."""
    if reply is None:
        return ("no reply",)
    if reply == "":
        return ("empty",)
    text = reply[:-1] if reply.endswith("\n") else reply
    if prefix:
        # '+' ends each record with '\n', any other prefix with itself.
        sep = "\n" if prefix == "+" else prefix
        records = text.replace("\n", sep).split(sep) if sep != "\n" else text.split("\n")
        labels = tuple(r.split(":", 1)[0] for r in records[1:-1])
        return ("extended", records[0], labels, records[-1])
    lines = text.split("\n")
    if len(lines) == 1 and lines[0].startswith("RPRT"):
        return ("rprt", lines[0])
    return ("values", len(lines), lines[-1] if lines[-1].startswith("RPRT") else None)


class DaemonLink:
    """One connection, answered line by line: after each request a sentinel
    whose answer is known ends the reply. The sentinel is `\\get_info`,
    whose answers are given; for get_info itself it is `\\dump_state`,
    whose answer is learnt from the daemon first."""

    def __init__(self, port, info_answers):
        self.port = port
        self.info_answers = info_answers
        self.sock = None
        self.state_answer = None

    def open(self):
        self.close()
        self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=3)
        self.buf = b""
        if self.state_answer is None:
            self.sock.sendall(b"\\dump_state\n")
            self.state_answer = self.read_quiet()

    def read_quiet(self, idle=1.0, seconds=10.0):
        """Everything that arrives until the daemon is quiet for `idle`."""
        data = b""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.sock.settimeout(idle)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                break
            if not chunk:
                break
            data += chunk
        return data

    def close(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None

    def ask(self, name, line, seconds=3.0):
        if self.sock is None:
            self.open()
        if name == "get_info":
            sentinel, answers = b"\\dump_state", [self.state_answer]
        else:
            sentinel, answers = b"\\get_info", self.info_answers
        try:
            self.sock.sendall(line.encode("latin-1") + b"\n")
            # Apart, so that a command cannot take the sentinel for an
            # argument on the same line.
            time.sleep(0.002)
            self.sock.sendall(sentinel + b"\n")
        except OSError:
            self.close()  # the daemon closed the connection: no reply
            return None
        deadline = time.monotonic() + seconds
        while True:
            for answer in answers:
                if self.buf.endswith(answer):
                    reply = self.buf[:-len(answer)]
                    self.buf = b""
                    return reply.decode("latin-1")
            left = deadline - time.monotonic()
            if left <= 0:
                self.close()
                return None
            self.sock.settimeout(left)
            try:
                data = self.sock.recv(65536)
            except (socket.timeout, OSError):
                self.close()
                return None
            if not data:
                self.close()
                return None
            self.buf += data


def compare(daemon, commands, ours, theirs):
    """Sends every line to both links; returns (unexplained differences,
    expected differences seen, lines sent)."""
    expected = EXPECTED_DIFFERENCES[daemon]
    problems = []
    seen = set()
    sent = 0
    by_command = {}
    for name, line in lines_for(commands):
        by_command.setdefault(name, []).append(line)
    for name, lines in by_command.items():
        ours.open()
        theirs.open()
        for line in lines:
            sent += 1
            prefix = line[0] if line[0] in "+;|," else ""
            a = ours.ask(name, line)
            if name in ZAZOD_ONLY:
                if shape(a, prefix)[-1] != "RPRT -11":
                    problems.append("%s %r: zazod %r, not RPRT -11" % (daemon, line, a))
                continue
            b = theirs.ask(name, line)
            if b is None:
                # hamlib's daemon may be slow on a loaded machine: once more,
                # on a fresh connection.
                theirs.open()
                b = theirs.ask(name, line, seconds=10.0)
            sa, sb = shape(a, prefix), shape(without_hamlib_slips(name, prefix, b), prefix)
            if sa == sb:
                continue
            kind = expected.get(name, (None,))[0]
            if kind == "unavailable" and sa[-1] == "RPRT -11" and sa[0] in ("rprt", "extended"):
                seen.add(name)
                continue
            if kind == "content" and sa[0] == sb[0] and sa[-1] == sb[-1]:
                seen.add(name)
                continue
            problems.append("%s %r: zazod %r (%s), hamlib %r (%s)" % (daemon, line, a, sa, b, sb))
    unused = sorted(set(expected) - seen)
    return problems, unused, sent
