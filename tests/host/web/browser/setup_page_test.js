// Browser test of zazod's setup page: Playwright drives the system's
// headless chromium against zazod on the simulated board, on loopback ports
// of the kernel's choosing, with a settings directory of its own. It walks the setup dialog,
// the bands and port setup dialogs and the calibration wizard with the
// simulated controller, checks what zlmdrv.ini then holds, and leaves a
// screenshot of every dialog in the output folder.
//
//   node setup_page_test.js --zazod PATH --library PATH --out DIR
//
// Starts and stops everything it needs by process id, within a time limit.
'use strict';

const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch {
  console.error('browser test: playwright-core is not installed; run scripts/install-node-deps');
  process.exit(1);
}

const TIME_LIMIT_MS = 240000;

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

// zlmdrv.ini as sections of key -> value, in the file's spelling.
function readIni(file) {
  const result = {};
  let section = null;
  for (const raw of fs.readFileSync(file, 'latin1').split(/\r?\n/)) {
    const line = raw.trim();
    if (!line || line.startsWith(';')) continue;
    const m = line.match(/^\[(.*)\]$/);
    if (m) {
      section = m[1];
      result[section] = result[section] || {};
      continue;
    }
    const eq = line.indexOf('=');
    if (eq > 0 && section !== null) result[section][line.slice(0, eq)] = line.slice(eq + 1);
  }
  return result;
}

// One rotctld request on a fresh connection: the daemon must answer while a
// dialog is open, since the dialog runs a nested host loop.
function rotctld(port, line, lines = 2) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    let data = '';
    const timer = setTimeout(() => {
      socket.destroy();
      reject(new Error('rotctld did not answer'));
    }, 5000);
    socket.on('data', (d) => {
      data += d.toString();
      if (data.split('\n').length > lines) {
        clearTimeout(timer);
        socket.end();
        resolve(data);
      }
    });
    socket.on('error', reject);
    socket.write(line + '\n');
  });
}

class Run {
  constructor(o) {
    this.o = o;
    this.out = path.resolve(o.out);
    fs.rmSync(this.out, { recursive: true, force: true });
    fs.mkdirSync(this.out, { recursive: true });
    this.config = path.join(this.out, 'config');
    fs.mkdirSync(this.config);
    this.ini = path.join(this.config, 'zlmdrv.ini');
    this.daemon = null;
    this.browser = null;
    this.log = '';
  }

  async startDaemon() {
    // Ports of the kernel's choosing, named in a file once every server
    // listens: no race with other tests for a free port.
    const portFile = path.join(this.out, 'ports');
    this.daemon = spawn(this.o.zazod, [
      '--library', this.o.library,
      '--config-dir', this.config,
      '--http-port', '0',
      '--rotctld-port', '0',
      '--rigctld-port', '0',
      '--port-file', portFile,
      '--sim-az-speed', '90',
      '--sim-el-speed', '60',
    ], { stdio: ['ignore', 'pipe', 'pipe'] });
    this.daemon.stdout.on('data', (d) => (this.log += d));
    this.daemon.stderr.on('data', (d) => (this.log += d));
    const started = Date.now();
    while (!fs.existsSync(portFile)) {
      if (this.daemon.exitCode !== null) throw new Error('zazod exited:\n' + this.log);
      if (Date.now() - started > 30000) throw new Error('zazod did not start:\n' + this.log);
      await new Promise((ok) => setTimeout(ok, 50));
    }
    const ports = Object.fromEntries(
      fs.readFileSync(portFile, 'utf8').trim().split('\n').map((l) => l.split('=')));
    this.httpPort = Number(ports.http);
    this.rotPort = Number(ports.rotctld);
    this.rigPort = Number(ports.rigctld);
    this.url = `http://127.0.0.1:${this.httpPort}/`;
  }

  // The rotor ticks delivered so far, from the figures zazod logs on SIGUSR1.
  async ticks() {
    const pattern = /ticks: (\d+) delivered/g;
    const before = [...this.log.matchAll(pattern)].length;
    process.kill(this.daemon.pid, 'SIGUSR1');
    const started = Date.now();
    for (;;) {
      const found = [...this.log.matchAll(pattern)];
      if (found.length > before) return Number(found[found.length - 1][1]);
      if (Date.now() - started > 20000) throw new Error('no tick figures after SIGUSR1:\n' + this.log);
      await new Promise((ok) => setTimeout(ok, 20));
    }
  }

  // Waits until `count` more rotor ticks have run (generously bounded).
  async afterTicks(count) {
    const target = (await this.ticks()) + count;
    const started = Date.now();
    while ((await this.ticks()) < target) {
      if (Date.now() - started > 30000) throw new Error(`fewer than ${count} ticks in 30 s`);
      await new Promise((ok) => setTimeout(ok, 100));
    }
  }

  async stop() {
    if (this.browser) await this.browser.close().catch(() => {});
    if (this.daemon && this.daemon.exitCode === null) {
      process.kill(this.daemon.pid, 'SIGTERM');
      const started = Date.now();
      while (this.daemon.exitCode === null && Date.now() - started < 5000) {
        await new Promise((ok) => setTimeout(ok, 50));
      }
      if (this.daemon.exitCode === null) process.kill(this.daemon.pid, 'SIGKILL');
    }
    fs.writeFileSync(path.join(this.out, 'zazod.log'), this.log);
    return this.daemon ? this.daemon.exitCode : null;
  }

  async newPage() {
    const context = await this.browser.newContext({ viewport: { width: 1400, height: 1000 } });
    const page = await context.newPage();
    page.on('pageerror', (e) => {
      this.pageErrors = (this.pageErrors || []).concat(e.message);
    });
    await page.goto(this.url);
    await page.waitForSelector('body[data-connected="yes"]');
    await page.waitForFunction(() => document.getElementById('state').textContent.includes('enabled'));
    return page;
  }

  async shot(page, name) {
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(this.out, `${name}.png`) });
  }
}

// The innermost dialog of a template, and its controls.
const dialog = (page, template) => page.locator(`#desktop .dlg[data-template="${template}"]`);
const control = (page, template, id) => dialog(page, template).locator(`[data-id="${id}"]`);
const isChecked = async (page, template, id) =>
  (await control(page, template, id).getAttribute('class')).split(' ').includes('checked');
const textOf = async (page, template, id) => (await control(page, template, id).textContent()).trim();

// Whether each control is shown, in the order asked.
async function visible(page, template, ids) {
  const out = [];
  for (const id of ids) out.push(await control(page, template, id).isVisible());
  return out;
}

async function press(page, template, id) {
  await control(page, template, id).click();
}

// Holds a simulated controller button until the axis stops at its end.
async function holdToStop(page, axis, direction) {
  const button = page.locator(`#controller [data-axis="${axis}"] .hold[data-direction="${direction}"]`);
  await button.hover();
  await page.mouse.down();
  await page.waitForFunction(
    (a) => document.querySelector(`#controller [data-axis="${a}"] .sim-angle`).textContent.includes('turning'),
    axis, { timeout: 5000 });
  await page.waitForFunction(
    (a) => !document.querySelector(`#controller [data-axis="${a}"] .sim-angle`).textContent.includes('turning'),
    axis, { timeout: 20000 });
  await page.mouse.up();
}

// The wizard's raw readout once the rotor tick has read the board as it is
// now: the tick samples once a second, and the wizard shows its reading
// within 250 ms; two ticks later both have happened, however loaded the
// machine.
async function settledReading(run, page, readoutId) {
  await run.afterTicks(2);
  return Number(await textOf(page, 4000, readoutId));
}

// Trims an axis down until the wizard's raw readout is 254 or less, and
// returns the reading the wizard will take.
async function trimTo254(run, page, axis, readoutId) {
  const minus = page.locator(`#controller [data-axis="${axis}"] .trim[data-step="-1"]`);
  for (let i = 0; i < 40; i++) {
    const raw = await settledReading(run, page, readoutId);
    if (raw >= 250 && raw <= 254) return raw;
    if (raw < 250) throw new Error(`trimmed too far: ${raw}`);
    await minus.click();
  }
  throw new Error('could not trim to 254');
}

async function enter(page, template, id, text) {
  const field = control(page, template, id);
  await field.fill(text);
}

async function main() {
  const o = args();
  const run = new Run(o);
  const deadline = setTimeout(() => {
    console.error('browser test: out of time');
    run.stop().finally(() => process.exit(1));
  }, TIME_LIMIT_MS);
  try {
    fs.writeFileSync(run.ini, '[Radios]\nNumberOfRadios=3\nType1=FT-736R\nType2=IC-821H\nType3=TS-790\n');
    await run.startDaemon();
    run.browser = await chromium.launch({ executablePath: chromiumPath(), headless: true });
    const page = await run.newPage();
    await run.shot(page, '00-page');

    // --- Setup: a radio type and Port B for slot 2, its bands, Port A 9600.
    await page.click('#setup-button');
    await dialog(page, 1000).waitFor();
    assert.equal(await dialog(page, 1000).locator('.caption .title').textContent(), 'Zelmoor Driver Setup');
    // The readouts start as the degree sign alone, then the timer fills them.
    await page.waitForFunction(() => /^-?\d+°$/.test(
      document.querySelector('#desktop [data-template="1000"] [data-id="1004"]').textContent));
    const other = await run.newPage();
    assert.equal(await other.locator('#setup-note').textContent(), 'The setup is open in another browser.');
    assert.equal(await other.locator('#setup-button').isDisabled(), true);
    await run.shot(other, '01-second-browser');
    await other.context().close();
    assert.match(await rotctld(run.rotPort, 'p'), /^-?\d+(\.\d+)?\n-?\d+(\.\d+)?\n/);

    await control(page, 1000, 1011).selectOption('IC-821H');
    await control(page, 1000, 1021).selectOption('Port B');
    await run.shot(page, '02-setup-dialog');

    await press(page, 1000, 1031);
    await dialog(page, 3000).waitFor();
    assert.equal(await dialog(page, 3000).locator('.caption .title').textContent(), 'IC-821H');
    await press(page, 3000, 3001);  // Transmit 144Mhz
    await press(page, 3000, 3006);  // Receive 430Mhz
    await page.waitForFunction(() => document.querySelector('#desktop [data-template="3000"] [data-id="3006"]').classList.contains('checked'));
    assert.equal(await isChecked(page, 3000, 3001), true);
    assert.equal(await isChecked(page, 3000, 3005), false);
    await run.shot(page, '03-bands-dialog');
    await press(page, 3000, 1);
    await dialog(page, 3000).waitFor({ state: 'detached' });

    await press(page, 1000, 1040);
    await dialog(page, 2000).waitFor();
    // Defaults: 4800, None, 8, 2 on both ports.
    for (const id of [2014, 2030, 2043, 2022, 2114, 2130, 2143, 2122]) {
      assert.equal(await isChecked(page, 2000, id), true, `button ${id} selected`);
    }
    await press(page, 2000, 2015);  // Port A 9600
    await page.waitForFunction(() => document.querySelector('#desktop [data-template="2000"] [data-id="2015"]').classList.contains('checked'));
    assert.equal(await isChecked(page, 2000, 2014), false);
    assert.equal(await isChecked(page, 2000, 2114), true);
    await run.shot(page, '04-port-setup-dialog');
    await press(page, 2000, 1);
    await dialog(page, 2000).waitFor({ state: 'detached' });

    await press(page, 1000, 1);
    await dialog(page, 1000).waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.getElementById('notice').textContent.includes('restarted'));

    const saved = readIni(run.ini);
    assert.deepEqual(saved, {
      Radios: { NumberOfRadios: '3', Type1: 'FT-736R', Type2: 'IC-821H', Type3: 'TS-790' },
      'ZLM Setup': {
        Port: '03E0', AzimSkew: '0', ElevSkew: '0',
        Radio1: 'None', Radio1Port: '0', Radio1Bands: '0000',
        Radio2: 'IC-821H', Radio2Port: '1', Radio2Bands: '0102',
        Radio3: 'None', Radio3Port: '0', Radio3Bands: '0000',
        Radio4: 'None', Radio4Port: '0', Radio4Bands: '0000',
      },
      'Port A': { Baud: '9600', Parity: '1', DataBits: '8', StopCode: '3' },
      'Port B': { Baud: '4800', Parity: '1', DataBits: '8', StopCode: '3' },
    });
    await page.waitForFunction(() => document.querySelector('#slots tr:nth-child(2)').textContent.includes('IC-821H'));
    await run.shot(page, '05-after-setup');

    // --- The calibration wizard, walked with the simulated controller.
    await page.click('#setup-button');
    await dialog(page, 1000).waitFor();
    await press(page, 1000, 1041);
    await dialog(page, 4000).waitFor();
    assert.match(await textOf(page, 4000, 4001), /Press the LEFT or RIGHT button to continue/);
    // Waiting for a direction: only the two direction buttons and Cancel.
    assert.deepEqual(await visible(page, 4000, [1, 2, 4002, 4003, 4004, 4005, 4006]),
                     [false, true, false, false, false, true, true]);
    assert.equal(await textOf(page, 4000, 4006), 'Right');
    await run.shot(page, '06-calibration-start');

    await press(page, 4000, 4006);  // Right: clockwise makes the count rise
    await page.waitForFunction(() => document.querySelector('#desktop [data-template="4000"] [data-id="4001"]').textContent.includes('Enter the value'));
    assert.deepEqual(await visible(page, 4000, [1, 2, 4002, 4003, 4004, 4005, 4006]),
                     [true, true, true, true, true, false, false]);
    await holdToStop(page, 'azimuth', 1);
    const azRight = await trimTo254(run, page, 'azimuth', 1004);
    await enter(page, 4000, 4002, '180');
    await run.shot(page, '07-calibration-azimuth-right');
    await press(page, 4000, 1);

    await page.waitForFunction(() => document.querySelector('#desktop [data-template="4000"] [data-id="4001"]').textContent.includes('EXACTLY 360 degrees'));
    await holdToStop(page, 'azimuth', -1);
    const azLeft = await settledReading(run, page, 1004);
    await press(page, 4000, 1);

    await page.waitForFunction(() => document.querySelector('#desktop [data-template="4000"] [data-id="4001"]').textContent.includes('UP or DOWN'));
    assert.equal(await textOf(page, 4000, 4005), 'Down');
    await run.shot(page, '08-calibration-elevation');
    await press(page, 4000, 4006);  // Up
    await holdToStop(page, 'elevation', 1);
    const elUp = await trimTo254(run, page, 'elevation', 1005);
    await enter(page, 4000, 4002, '180');
    await press(page, 4000, 1);

    await page.waitForFunction(() => document.querySelector('#desktop [data-template="4000"] [data-id="4001"]').textContent.includes('DOWN'));
    await holdToStop(page, 'elevation', -1);
    const elDown = await settledReading(run, page, 1005);
    await enter(page, 4000, 4002, '0');
    await run.shot(page, '09-calibration-last-step');
    await press(page, 4000, 1);
    await dialog(page, 4000).waitFor({ state: 'detached' });

    const calibration = readIni(run.ini)['ZLM Setup'];
    const points = {};
    for (const k of ['AzimDegRt', 'AzimDecRt', 'AzimDegLf', 'AzimDecLf', 'ElevDegUp', 'ElevDecUp', 'ElevDegDn', 'ElevDecDn']) {
      points[k] = Number(calibration[k]);
    }
    assert.deepEqual(points, {
      AzimDegRt: 180, AzimDecRt: azRight, AzimDegLf: 181, AzimDecLf: azLeft,
      ElevDegUp: 180, ElevDecUp: elUp, ElevDegDn: 0, ElevDecDn: elDown,
    });
    assert.ok(azRight >= 250 && azRight <= 254 && azLeft <= 5, `azimuth counts ${azRight}, ${azLeft}`);
    assert.ok(elUp >= 250 && elUp <= 254 && elDown <= 5, `elevation counts ${elUp}, ${elDown}`);

    // --- Ctrl held on Cancel opens the advanced calibration with those points.
    await press(page, 1000, 1041);
    await dialog(page, 4000).waitFor();
    await control(page, 4000, 2).click({ modifiers: ['Control'] });
    await dialog(page, 5000).waitFor();
    assert.equal(await control(page, 5000, 5003).inputValue(), String(azRight));
    assert.equal(await control(page, 5000, 5002).inputValue(), '181');
    await run.shot(page, '10-advanced-calibration');
    await press(page, 5000, 2);
    await dialog(page, 4000).waitFor({ state: 'detached' });

    // --- A page that closes with the setup open cancels it; the next may open it.
    await page.context().close();
    const next = await run.newPage();
    await next.waitForFunction(() => !document.getElementById('setup-button').disabled, null, { timeout: 5000 });
    assert.match(await rotctld(run.rotPort, 'p'), /^-?\d+(\.\d+)?\n/);

    // --- The antenna picture follows a hamlib client's target.
    assert.match(await rotctld(run.rotPort, 'P 90 30', 1), /RPRT 0/);
    await next.waitForFunction(() => document.getElementById('az-target').textContent === '→ 90°');
    assert.equal(await next.locator('#el-target').textContent(), '→ 30°');
    await next.waitForFunction(() => document.getElementById('az-value').textContent !== '181°', null, { timeout: 10000 });
    await run.shot(next, '11-page-with-target');

    // --- Stopping the daemon under two nested dialogs unwinds them: nothing
    // is saved, and the daemon still exits cleanly (checked below).
    const before = fs.readFileSync(run.ini, 'latin1');
    await next.click('#setup-button');
    await dialog(next, 1000).waitFor();
    await press(next, 1000, 1040);
    await dialog(next, 2000).waitFor();
    await press(next, 2000, 2111);  // Port B 300, live only

    assert.deepEqual(run.pageErrors || [], []);
    // SIGTERM closes the driver cleanly, and a sanitizer build reports nothing.
    const code = await run.stop();
    assert.equal(code, 0, 'zazod exit code');
    assert.equal(fs.readFileSync(run.ini, 'latin1'), before);
    assert.match(run.log, /SIGTERM: stopping/);
    assert.doesNotMatch(run.log, /Sanitizer|runtime error/);
    assert.match(run.log, /driver closed; relays off/);
    console.log('browser test: 1 passed, 0 failed');
  } catch (e) {
    console.error(e);
    console.error('--- zazod log ---\n' + run.log);
    await run.stop();
    clearTimeout(deadline);
    process.exit(1);
  }
  clearTimeout(deadline);
}

main();
