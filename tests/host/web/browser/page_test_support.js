// What the setup page's browser tests share: their command line, Playwright
// with the system's chromium, and zazod on the simulated board, on loopback
// ports of the kernel's choosing (named in a file once every server
// listens, so no test races another for a free port), started and stopped
// by its process id.
'use strict';

const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

// playwright-core's chromium, or an exit that says how to install it.
function playwrightChromium() {
  try {
    return require('playwright-core').chromium;
  } catch {
    console.error('browser test: playwright-core is not installed; run scripts/install-node-deps');
    process.exit(1);
  }
}

// The test's options: --zazod PATH --library PATH --out DIR, each required.
function args() {
  const out = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i + 1 < argv.length; i += 2) out[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const k of ['zazod', 'library', 'out']) {
    if (!out[k]) throw new Error(`missing --${k}`);
  }
  return out;
}

function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {
      // next
    }
  }
  throw new Error('no chromium on PATH');
}

// The system's chromium, headless, under Playwright.
function launchBrowser() {
  return playwrightChromium().launch({ executablePath: chromiumPath(), headless: true });
}

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Waits until `child` has exited, at most `within` ms; its exit code, or
// null while it still runs.
async function exited(child, within = 5000) {
  const started = Date.now();
  while (child.exitCode === null && child.signalCode === null && Date.now() - started < within) {
    await sleep(50);
  }
  return child.exitCode;
}

// zazod, started by the test: `zazod` and `library` are the programs,
// `dir` holds its port file, `config` is its --config-dir, `extra` more
// options. `log` gathers what every zazod started here wrote.
class Zazod {
  constructor({ zazod, library, dir, config, extra = [] }) {
    Object.assign(this, { zazod, library, dir, config, extra });
    this.child = null;
    this.ports = {};
    this.log = '';
  }

  // Starts zazod and waits until it listens; `httpPort` 0 lets the kernel
  // choose, another is the page's port of an earlier run.
  async start(httpPort = 0) {
    const portFile = path.join(this.dir, 'ports');
    fs.rmSync(portFile, { force: true });
    this.child = spawn(this.zazod, [
      '--library', this.library, '--config-dir', this.config, '--http-port', String(httpPort),
      '--rotctld-port', '0', '--rigctld-port', '0', '--port-file', portFile, ...this.extra,
    ], { stdio: ['ignore', 'pipe', 'pipe'] });
    this.child.stdout.on('data', (d) => (this.log += d));
    this.child.stderr.on('data', (d) => (this.log += d));
    const started = Date.now();
    while (!fs.existsSync(portFile)) {
      if (this.child.exitCode !== null) throw new Error('zazod exited:\n' + this.log);
      if (Date.now() - started > 30000) throw new Error('zazod did not start:\n' + this.log);
      await sleep(50);
    }
    const ports = Object.fromEntries(
      fs.readFileSync(portFile, 'utf8').trim().split('\n').map((l) => l.split('=')));
    this.ports = { http: Number(ports.http), rotctld: Number(ports.rotctld), rigctld: Number(ports.rigctld) };
    this.url = `http://127.0.0.1:${this.ports.http}/`;
  }

  // SIGTERM, then SIGKILL after 5 s; the exit code (null when never started).
  async stop() {
    if (!this.child) return null;
    if (this.child.exitCode === null && this.child.signalCode === null) {
      process.kill(this.child.pid, 'SIGTERM');
      if ((await exited(this.child)) === null) {
        process.kill(this.child.pid, 'SIGKILL');
        await exited(this.child);
      }
    }
    return this.child.exitCode;
  }

  // Leaves the log beside the test's screenshots.
  saveLog(file = 'zazod.log') {
    fs.writeFileSync(path.join(this.dir, file), this.log);
  }
}

module.exports = { args, chromiumPath, launchBrowser, sleep, exited, Zazod };
