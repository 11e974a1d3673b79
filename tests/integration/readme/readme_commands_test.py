#!/usr/bin/env python3
"""Runs the README's shell commands as written, so a command that stops
working fails the build.

Every fenced block marked ```sh in README.md is run, in order, from the top
of the source tree, each block as one bash script that must exit 0. The
block that starts the daemon (`scripts/run ...`) is started in the
background, and the blocks after it run once its rotctld port answers.
Blocks marked otherwise (```console, indented ones) are for people only.

The run happens in a private network namespace with its own loopback, so
the README's default ports (4533, 4532, 8073) never meet another program's,
and with HOME and XDG_CONFIG_HOME in a scratch directory, so zazod starts
as on a fresh machine: no settings file.
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SOURCE_DIR = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.getcwd()
BLOCK_SECONDS = 300  # one block, a build included
NAMESPACE_FLAG = "ZAZO_README_TEST_IN_NAMESPACE"


def sh_blocks(text):
    """The bodies of the ```sh fenced blocks, in order."""
    return [m.group(1) for m in re.finditer(r"^```sh\n(.*?)^```\s*$", text, re.M | re.S)]


def wait_for_port(port, proc, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        except OSError:
            time.sleep(0.2)
    return False


def main():
    if os.environ.get(NAMESPACE_FLAG) != "1":
        # Into a network namespace of our own (and a user namespace, so no
        # privilege is needed), with its loopback up.
        if shutil.which("unshare") is None or shutil.which("ip") is None:
            print("readme test: needs unshare and ip (util-linux, iproute2)")
            return 1
        env = dict(os.environ, **{NAMESPACE_FLAG: "1"})
        return subprocess.call(["unshare", "--net", "--map-root-user", "sh", "-c",
                                'ip link set lo up && exec "$0" "$@"', sys.executable,
                                os.path.abspath(__file__), SOURCE_DIR], env=env)

    with open(os.path.join(SOURCE_DIR, "README.md")) as f:
        blocks = sh_blocks(f.read())
    if not blocks:
        print("readme test: README.md has no ```sh blocks")
        return 1
    scratch = tempfile.mkdtemp(prefix="zazo-readme-")
    env = dict(os.environ, HOME=scratch, XDG_CONFIG_HOME=os.path.join(scratch, ".config"))
    daemon = None
    failures = 0
    try:
        for number, block in enumerate(blocks, 1):
            print("--- README block %d:\n%s" % (number, block.rstrip()), flush=True)
            if block.lstrip().startswith("scripts/run"):
                if daemon is not None:
                    print("readme test: a second scripts/run block")
                    return 1
                daemon_log = open(os.path.join(scratch, "zazod.log"), "wb")
                daemon = subprocess.Popen(["bash", "-c", block], cwd=SOURCE_DIR, env=env,
                                          stdout=daemon_log, stderr=subprocess.STDOUT)
                if not wait_for_port(4533, daemon, BLOCK_SECONDS):
                    print("readme test: zazod did not answer on 4533; its output:")
                    print(open(daemon_log.name, errors="replace").read())
                    return 1
                continue
            try:
                result = subprocess.run(["bash", "-euo", "pipefail", "-c", block], cwd=SOURCE_DIR,
                                        env=env, capture_output=True, text=True,
                                        timeout=BLOCK_SECONDS)
                output, code = result.stdout + result.stderr, result.returncode
            except subprocess.TimeoutExpired:
                output, code = "timed out after %d s" % BLOCK_SECONDS, None
            print(output.rstrip(), flush=True)
            if code != 0:
                print("readme test: block %d failed (exit %s)" % (number, code), flush=True)
                failures += 1
    finally:
        if daemon is not None and daemon.poll() is None:
            daemon.send_signal(signal.SIGTERM)  # scripts/run execs zazod: this is zazod
            try:
                code = daemon.wait(30)
            except subprocess.TimeoutExpired:
                daemon.kill()
                code = daemon.wait(10)
            if code != 0:
                print("readme test: zazod exited %s" % code)
                failures += 1
        shutil.rmtree(scratch, ignore_errors=True)
    print("readme test: %d of %d blocks failed" % (failures, len(blocks)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
