"""Starting, probing and stopping the daemons bench/run and bench/soak measure.

Every daemon listens on 127.0.0.1 (zazod on ports of the kernel's choosing
that it reports in a file, hamlib's daemons on free ports), is stopped by its own process
id (SIGTERM, then SIGKILL after a bounded wait), and every wait is bounded.
"""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

# Radio 1 transmits on 144 MHz through Port A, radio 2 receives on 430 MHz
# through Port B (a CI-V style sequence: 11 bytes for every receive
# frequency). Park after 2 s of rest.
SETTINGS = """[ZLM Setup]
ParkTime=2
ParkAzim=300
ParkElev=10
Radio1=TxRig
Radio1Port=0
Radio1Bands=0100
Radio2=RxRig
Radio2Port=1
Radio2Bands=0002

[TxRig]
Frequency=BCD4
FreqTX=\\01

[RxRig]
Frequency=BCD5I
FreqRX=\\FE \\FE \\00 \\E0 \\05 !RX \\FD
"""

# The same station with both radios on 9600-baud lines (8N1), as CI-V radios
# usually run: the wire-timed rows of bench/run.
SETTINGS_9600 = SETTINGS + """
[Port A]
Baud=9600
DataBits=8
StopCode=1

[Port B]
Baud=9600
DataBits=8
StopCode=1
"""
# One character of 8N1 at 9600 baud, in microseconds.
CHAR_9600_US = 10 * 1e6 / 9600

# Both radios on 1200-baud lines (8N1): a frequency set's 16 bytes take
# 133 ms, longer than a Doppler tracker's 100 ms between sets.
SETTINGS_1200 = SETTINGS + """
[Port A]
Baud=1200
DataBits=8
StopCode=1

[Port B]
Baud=1200
DataBits=8
StopCode=1
"""
CHAR_1200_US = 10 * 1e6 / 1200

# The bytes Port A carries for a transmit frequency of 145.95 MHz.
TX_145_BYTES = bytes.fromhex("01 14 59 50 00")
# The bytes Port B carries for a receive frequency of 435 MHz.
RX_435_BYTES = bytes.fromhex("FE FE 00 E0 05 00 00 00 35 04 FD")


# Where bench/run puts the servers (zazod, hamlib's daemons, the limits) and
# the load generators: apart, so that a client never takes a server's core.
# Servers on cores 0-3, clients on 4-7 (on 4-5 where the machine has only
# six: 16 connections' clients then limit what is measured). None (fewer
# cores): anywhere.
_USABLE = os.sched_getaffinity(0)
SERVER_CPUS = "0-3" if set(range(6)) <= _USABLE else None
CLIENT_CPUS = ("4-7" if set(range(8)) <= _USABLE else "4-5") if SERVER_CPUS else None
# On cores of their own, the load client's connections are served by one
# polling thread per client core (rotctld_load --threads), which pays no
# wake-up per request: the client is then not what limits the figures.
# Without (a machine with fewer cores), one blocking thread per connection,
# which leaves the servers' cores alone between replies.
CLIENT_THREADS = {"4-7": 4, "4-5": 2}.get(CLIENT_CPUS, 0)
SERVER_CORES = 4 if SERVER_CPUS else len(os.sched_getaffinity(0))


def pinned(cmd, cpus):
    """`cmd` run on the CPUs `cpus` ("0-3"), or as it is for None."""
    return ["taskset", "-c", cpus] + list(cmd) if cpus else list(cmd)


def parse_cpus(text):
    """The CPUs of a list such as "8-9" or "2,4-5", as a set."""
    cpus = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def pin_thread(pid, name, cpu, timeout=5):
    """Moves the thread `name` (its comm, "zazod-tick") of process `pid` to
    `cpu`, waiting (bounded) for it to exist."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for tid in os.listdir("/proc/%d/task" % pid):
            try:
                with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                    comm = f.read().strip()
            except OSError:
                continue
            if comm == name:
                os.sched_setaffinity(int(tid), {cpu})
                return int(tid)
        time.sleep(0.01)
    raise RuntimeError("process %d has no thread %s" % (pid, name))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def ask(port, line, reply_lines, timeout=2.0):
    """One request on a fresh connection; the reply's lines (RPRT ends early)."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.settimeout(timeout)
        s.sendall(line.encode() + b"\n")
        data = b""
        lines = []
        while len(lines) < reply_lines:
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
            *done, data = data.split(b"\n")
            lines += [d.decode("ascii", "replace") for d in done]
            if any(l.startswith("RPRT") for l in lines):
                break
        return lines


def wait_answer(port, line, reply_lines, deadline):
    """Polls until `line` gets an answer; returns the time it came, or None."""
    while time.monotonic() < deadline:
        try:
            if ask(port, line, reply_lines, timeout=0.5):
                return time.monotonic()
        except OSError:
            pass
        time.sleep(0.001)
    return None


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def open_fds(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


class Process:
    """A daemon started by us, with its log in a temporary directory."""

    def __init__(self, cmd, workdir, name, env=None):
        self.workdir = workdir
        self.log_path = os.path.join(workdir, name + ".log")
        self.log_file = open(self.log_path, "wb")
        self.started = time.monotonic()
        self.proc = subprocess.Popen(cmd, stdout=self.log_file, stderr=self.log_file,
                                     stdin=subprocess.DEVNULL,
                                     env=dict(os.environ, **env) if env else None)

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def signal(self, sig):
        if self.alive():
            self.proc.send_signal(sig)

    def stop(self, timeout=10):
        """SIGTERM by pid, SIGKILL if it has not ended in `timeout` s; the exit status."""
        if self.alive():
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        if not self.log_file.closed:
            self.log_file.close()
        return self.proc.returncode


class Zazod(Process):
    """zazod on the simulated board with the settings above and UART files."""

    def __init__(self, zazod, library, extra=(), settings=SETTINGS, env=None, max_clients=64,
                 cpus=None, sinks=None):
        workdir = tempfile.mkdtemp(prefix="zazo-bench-")
        self.config = os.path.join(workdir, "config")
        os.mkdir(self.config)
        with open(os.path.join(self.config, "zlmdrv.ini"), "w") as f:
            f.write(settings)
        # Where the UARTs' bytes go: files here, or `sinks` (two FIFOs, say).
        self.port_a, self.port_b = sinks or (os.path.join(workdir, "port-a.bin"),
                                             os.path.join(workdir, "port-b.bin"))
        # Ports of the kernel's choosing, read back from the file zazod writes
        # once it listens: no race with anything else picking a free port.
        self.port_file = os.path.join(workdir, "ports")
        self._ports = None
        cmd = [zazod, "--library", library, "--config-dir", self.config,
               "--rotctld-port", "0", "--rigctld-port", "0", "--http-port", "0",
               "--port-file", self.port_file,
               "--sim-port-a", self.port_a, "--sim-port-b", self.port_b,
               "--max-clients", str(max_clients),
               # Many clients of one rotor and radio, as hamlib's daemons
               # allow: without it the owner rule refuses all but the first.
               "--shared-control"] + list(extra)
        super().__init__(pinned(cmd, cpus), workdir, "zazod", env)

    def ports(self, timeout=30):
        """{"rotctld": port, "rigctld": port, "http": port}, waiting (bounded)
        for zazod to write them."""
        deadline = time.monotonic() + timeout
        while self._ports is None:
            try:
                with open(self.port_file) as f:
                    self._ports = {k: int(v) for k, v in
                                   (line.split("=", 1) for line in f.read().splitlines())}
            except FileNotFoundError:
                if not self.alive():
                    raise RuntimeError("zazod exited:\n" + self.log()[-2000:])
                if time.monotonic() > deadline:
                    raise RuntimeError("zazod wrote no port file in %s s" % timeout)
                time.sleep(0.001)
        return self._ports

    @property
    def rot_port(self):
        return self.ports()["rotctld"]

    @property
    def rig_port(self):
        return self.ports()["rigctld"]

    def cleanup(self):
        status = self.stop()
        shutil.rmtree(self.workdir, ignore_errors=True)
        return status


class Hamlib(Process):
    """hamlib's rotctld -m 1 or rigctld -m 1 (the dummy backends)."""

    def __init__(self, program, env=None, cpus=None):
        workdir = tempfile.mkdtemp(prefix="zazo-bench-hamlib-")
        self.port = free_port()
        cmd = [program, "-m", "1", "-T", "127.0.0.1", "-t", str(self.port)]
        super().__init__(pinned(cmd, cpus), workdir, os.path.basename(program), env)

    def cleanup(self):
        status = self.stop()
        shutil.rmtree(self.workdir, ignore_errors=True)
        return status


class LineServer:
    """bench/line_server: the loopback limit (answers each line at once);
    `args` ("--spin", "--threads", "4") choose the kind."""

    def __init__(self, program, args=(), cpus=None):
        self.proc = subprocess.Popen(pinned([program] + list(args), cpus), stdout=subprocess.PIPE,
                                     stdin=subprocess.DEVNULL)
        self.port = int(self.proc.stdout.readline())
        self.pid = self.proc.pid

    def cleanup(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        self.proc.stdout.close()
        return 0


class Connection:
    """One persistent client connection: send a line, read its reply."""

    def __init__(self, port, timeout=5.0):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buf = b""

    def ask(self, line, reply_lines=1):
        self.sock.sendall(line.encode() + b"\n")
        lines = []
        while len(lines) < reply_lines:
            while b"\n" not in self.buf:
                chunk = self.sock.recv(4096)
                if not chunk:
                    raise OSError("connection closed")
                self.buf += chunk
            one, self.buf = self.buf.split(b"\n", 1)
            lines.append(one.decode("ascii", "replace"))
            if lines[-1].startswith("RPRT"):
                break
        return lines

    def close(self):
        self.sock.close()
