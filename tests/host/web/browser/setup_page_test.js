// Browser test of zazod's setup page: Playwright drives the system's
// headless chromium against zazod on the simulated board, on loopback ports
// of the kernel's choosing, with a settings directory of its own. One daemon
// and one browser serve three screens (a desktop, a tablet and a phone with a touch screen):
// on each, every dialog of the walk is checked for controls that lie outside
// the screen, under something else or with their text cut off, and with
// axe-core for accessibility. Then it completes the setup dialog with the
// keyboard alone, shows what a Cancel keeps, calibrates the rotor on the
// phone with taps alone (the simulated controller's buttons held by touch),
// types the points in the advanced calibration there, and checks what
// zlmdrv.ini holds after each. A screenshot of every step at every size is
// left in the output folder.
//
//   node setup_page_test.js --zazod PATH --library PATH --out DIR
//
// Starts and stops everything it needs by process id, within a time limit.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { args, launchBrowser, exited, Zazod } = require('./page_test_support.js');

const TIME_LIMIT_MS = 240000;
const AXE = require.resolve('axe-core/axe.min.js');

// The screens: name, viewport, and whether it is a touch screen.
const SCREENS = [
  { name: 'desktop', width: 1280, height: 900, touch: false },
  { name: 'tablet', width: 768, height: 1024, touch: false },
  { name: 'phone', width: 390, height: 844, touch: true },
  { name: 'small-phone', width: 360, height: 740, touch: true },
];
// The smallest text a dialog may show, in CSS pixels, on any screen.
const MIN_TEXT_PX = 12;

// Every control's accessible name, by dialog template and control id, as a
// screen reader announces it.
const NAMES = {
  1000: {
    1: 'OK', 2: 'Cancel', 1040: 'Port Setup', 1041: 'Calibrate',
    1001: 'I/O Port Address:', 1002: 'Azimuth Skew:', 1003: 'Elevation Skew:',
    1010: 'Radio 1:', 1011: 'Radio 2:', 1012: 'Radio 3:', 1013: 'Radio 4:',
    1020: 'Radio 1 port', 1021: 'Radio 2 port', 1022: 'Radio 3 port', 1023: 'Radio 4 port',
    1030: 'Radio 1 Bands', 1031: 'Radio 2 Bands', 1032: 'Radio 3 Bands', 1033: 'Radio 4 Bands',
  },
  2000: Object.fromEntries([['A', 0], ['B', 100]].flatMap(([port, o]) => [
    ...['300', '1200', '2400', '4800', '9600'].map((t, i) => [2011 + o + i, `Port ${port} Baud Rate ${t}`]),
    ...['1', '1.5', '2'].map((t, i) => [2020 + o + i, `Port ${port} Stop Bits ${t}`]),
    ...['None', 'Odd', 'Even'].map((t, i) => [2030 + o + i, `Port ${port} Parity ${t}`]),
    ...['5', '6', '7', '8'].map((t, i) => [2040 + o + i, `Port ${port} Data Bits ${t}`]),
  ]).concat([[1, 'OK'], [2, 'Cancel']])),
  3000: Object.fromEntries(['144Mhz', '430Mhz', '1200Mhz', '2400Mhz'].flatMap((t, i) => [
    [3001 + i, `Transmit ${t}`], [3005 + i, `Receive ${t}`]]).concat([[1, 'OK'], [2, 'Cancel']])),
  // The wizard's direction buttons are Left and Right for the azimuth, Down
  // and Up for the elevation.
  4000: { 1: 'OK', 2: 'Cancel', 4002: 'Enter Value:', 4005: ['Left', 'Down'], 4006: ['Right', 'Up'] },
  5000: Object.fromEntries(['Azim Left:', 'Azim Right:', 'Elev Down:', 'Elev Up:'].flatMap((row, i) => [
    [5001 + 2 * i, `${row} Decimal (A>D)`], [5002 + 2 * i, `${row} Degrees`]]).concat([[1, 'OK'], [2, 'Cancel']])),
};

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
    this.zazod = new Zazod({
      zazod: o.zazod, library: o.library, dir: this.out, config: this.config,
      extra: ['--sim-az-speed', '90', '--sim-el-speed', '60'],
    });
    this.browser = null;
  }

  get daemon() {
    return this.zazod.child;
  }
  get log() {
    return this.zazod.log;
  }

  // `httpPort`: the page's port of an earlier run, for a page that must
  // find zazod again where it was.
  async startDaemon(httpPort = 0) {
    await this.zazod.start(httpPort);
    this.httpPort = this.zazod.ports.http;
    this.rotPort = this.zazod.ports.rotctld;
    this.rigPort = this.zazod.ports.rigctld;
    this.url = this.zazod.url;
  }

  async stop() {
    if (this.browser) await this.browser.close().catch(() => {});
    const code = await this.zazod.stop();
    this.zazod.saveLog();
    return code;
  }

  async newPage(screen = SCREENS[0]) {
    const context = await this.browser.newContext({
      viewport: { width: screen.width, height: screen.height },
      hasTouch: screen.touch,
      isMobile: screen.touch,
    });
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
    // Wait for the page to have drawn what the daemon sent last.
    await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
    await page.screenshot({ path: path.join(this.out, `${name}.png`) });
  }
}

// The innermost dialog of a template, and its controls.
const dialog = (page, template) => page.locator(`#desktop .dlg[data-template="${template}"]`);
const control = (page, template, id) => dialog(page, template).locator(`[data-id="${id}"]`);
const isChecked = async (page, template, id) =>
  (await control(page, template, id).getAttribute('class')).split(' ').includes('checked');
const textOf = async (page, template, id) => (await control(page, template, id).textContent()).trim();
const waitText = (page, template, id, pattern) =>
  page.waitForFunction(([t, i, p]) => {
    const n = document.querySelector(`#desktop [data-template="${t}"] [data-id="${i}"]`);
    return n && new RegExp(p).test(n.textContent);
  }, [template, id, pattern.source]);

// Whether each control is shown, in the order asked.
async function visible(page, template, ids) {
  const out = [];
  for (const id of ids) out.push(await control(page, template, id).isVisible());
  return out;
}

// A press as the screen makes it: a tap on a touch screen, else a click.
async function press(page, template, id) {
  const c = control(page, template, id);
  if (page.touch) await c.tap();
  else await c.click();
}

// What the user sees as the dialog appears, before any scrolling: its
// caption and close box are in view; no control, nor the control beside the
// wizard and its hint, lies under the docked controller; every one whose
// centre is in view is what a tap there hits; a dialog that fits the
// desktop's height is wholly in view; no text is smaller than MIN_TEXT_PX.
async function firstViewProblems(page, template) {
  return page.evaluate(([t, minPx]) => {
    const frames = [...document.querySelectorAll('#desktop .dlg')];
    const top = frames[frames.length - 1];
    if (!top || top.dataset.template !== String(t)) return [`the innermost dialog is not ${t}`];
    const problems = [];
    const interactive = ['push', 'default', 'radio', 'check', 'edit', 'list'];
    const targets = [...top.querySelectorAll('.client .ctl')]
      .filter((n) => interactive.includes(n.dataset.kind) && !n.classList.contains('hidden') && !n.disabled);
    const aside = [...document.querySelectorAll('.frame-aside:not([hidden]) button, .frame-aside:not([hidden]) .aside-hint')];
    const desktop = document.getElementById('desktop').getBoundingClientRect();
    const dock = document.body.classList.contains('docked') ? document.getElementById('controller').getBoundingClientRect() : null;
    const inView = (r) => r.top >= desktop.top && r.bottom <= desktop.bottom && r.left >= 0 && r.right <= innerWidth;
    const frameBox = top.getBoundingClientRect();
    const asideBox = aside.length ? aside[0].closest('.frame-aside').getBoundingClientRect() : null;
    const fits = (asideBox ? asideBox.bottom : frameBox.bottom) - frameBox.top <= desktop.height;
    const caption = top.querySelector('.sysmenu');
    if (!inView(caption.getBoundingClientRect())) problems.push('the caption is not in view');
    // A field's box without the transparent border of its touch target.
    const visibleBox = (n) => {
      const r = n.getBoundingClientRect();
      if (!n.classList.contains('slop')) return r;
      const st = getComputedStyle(n);
      const [t, rt, b, l] = ['Top', 'Right', 'Bottom', 'Left'].map((k) => parseFloat(st[`border${k}Width`]));
      return { top: r.top + t, bottom: r.bottom - b, left: r.left + l, right: r.right - rt,
               width: r.width - l - rt, height: r.height - t - b };
    };
    for (const n of [caption, ...targets, ...aside]) {
      const name = n.dataset.id ? `control ${n.dataset.id}` : n.id || n.className;
      const r = visibleBox(n);
      if (dock && r.bottom > dock.top && r.top < dock.bottom && r.right > dock.left && r.left < dock.right) {
        problems.push(`${name} lies under the docked controller`);
        continue;
      }
      if ((fits || aside.includes(n)) && !inView(r)) {
        problems.push(`${name} is not in view (${Math.round(r.left)},${Math.round(r.top)} ${Math.round(r.width)}x${Math.round(r.height)})`);
        continue;
      }
      const x = r.left + r.width / 2;
      const y = r.top + r.height / 2;
      if (y < desktop.top || y >= desktop.bottom || x < 0 || x >= innerWidth || aside.includes(n) && !n.matches('button')) continue;
      const e = document.elementFromPoint(x, y);
      if (e === null || !(e === n || n.contains(e))) problems.push(`${name} is covered by ${e ? e.id || e.className || e.tagName : 'nothing'}`);
    }
    for (const n of top.querySelectorAll('.client .ctl .label, .client .ctl .legend, .client .ctl .text, .client .ctl.edit, .client .ctl.list')) {
      if (n.closest('.hidden') || !n.textContent.trim() && !n.value) continue;
      const px = parseFloat(getComputedStyle(n).fontSize);
      if (px < minPx - 0.01) problems.push(`text of ${n.closest('.ctl').dataset.id || 'a label'} is ${px.toFixed(1)} px`);
    }
    for (const n of aside) {
      const px = parseFloat(getComputedStyle(n).fontSize);
      if (px < minPx - 0.01) problems.push(`text of ${n.id} is ${px.toFixed(1)} px`);
    }
    return problems;
  }, [template, MIN_TEXT_PX]);
}

// The accessible name of every control of the innermost dialog against
// NAMES; the differences.
async function nameProblems(page, template) {
  if (!(await page.evaluate(() => typeof window.axe !== 'undefined'))) {
    await page.evaluate(fs.readFileSync(AXE, 'utf8'));
  }
  const names = await page.evaluate((t) => {
    const out = {};
    // axe's own name computation, over the tree it builds for a run.
    window.axe.setup(document);
    const frames = [...document.querySelectorAll('#desktop .dlg')];
    const top = frames[frames.length - 1];
    for (const n of top.querySelectorAll('.client .ctl[data-id]')) {
      if (!['push', 'default', 'radio', 'check', 'edit', 'list'].includes(n.dataset.kind)) continue;
      if (n.classList.contains('hidden')) continue;
      out[n.dataset.id] = window.axe.commons.text.accessibleText(n).replace(/\s+/g, ' ').trim();
    }
    window.axe.teardown();
    return out;
  }, template);
  const want = NAMES[template];
  const problems = [];
  for (const [id, name] of Object.entries(names)) {
    if (want[id] === undefined) problems.push(`control ${id} "${name}" is not in the table`);
    else if (![want[id]].flat().includes(name)) problems.push(`control ${id} is named "${name}", not "${want[id]}"`);
  }
  return problems;
}

// Every enabled control of the innermost dialog, and its close box: once
// scrolled into view it lies inside the viewport and is what the point at
// its centre hits, so nothing covers it; on a touch screen it takes a target
// of 44 px around its centre. No text of the dialog is cut off. Returns the
// problems found. The scroll positions are as they were afterwards.
async function layoutProblems(page, template) {
  return page.evaluate(([t, touch]) => {
    const scrolled = [window.scrollX, window.scrollY, document.getElementById('desktop').scrollLeft,
                      document.getElementById('desktop').scrollTop];
    const frames = [...document.querySelectorAll('#desktop .dlg')];
    const top = frames[frames.length - 1];
    if (!top || top.dataset.template !== String(t)) return [`the innermost dialog is not ${t}`];
    const problems = [];
    const interactive = ['push', 'default', 'radio', 'check', 'edit', 'list'];
    const controls = [...top.querySelectorAll('.client .ctl')]
      .filter((n) => interactive.includes(n.dataset.kind) && !n.classList.contains('hidden') && !n.disabled);
    controls.push(top.querySelector('.sysmenu'));
    const aside = document.querySelector('.frame-aside:not([hidden]) button');
    if (aside) controls.push(aside);
    const hits = (n, x, y) => {
      const e = document.elementFromPoint(x, y);
      return e !== null && (e === n || n.contains(e));
    };
    for (const n of controls) {
      const name = n.dataset.id ? `control ${n.dataset.id}` : n.className;
      n.scrollIntoView({ block: 'center', inline: 'center' });
      const r = n.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) problems.push(`${name} has no size`);
      if (r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight) {
        problems.push(`${name} lies outside the viewport (${Math.round(r.left)},${Math.round(r.top)} ${Math.round(r.width)}x${Math.round(r.height)})`);
      }
      const x = r.left + r.width / 2;
      const y = r.top + r.height / 2;
      if (!hits(n, x, y)) {
        const e = document.elementFromPoint(x, y);
        problems.push(`${name} is covered by ${e ? e.id || e.className || e.tagName : 'nothing'}`);
      } else if (touch) {
        for (const [px, py] of [[x - 21, y], [x + 21, y], [x, y - 21], [x, y + 21]]) {
          if (!hits(n, px, py)) {
            const e = document.elementFromPoint(px, py);
            problems.push(`${name} has a touch target under 44 px (${px - x},${py - y}: ${e ? e.id || e.className : 'nothing'})`);
          }
        }
      }
    }
    for (const n of top.querySelectorAll('.client .ctl.static:not(.line), .caption .title')) {
      if (n.classList.contains('hidden') || n.offsetParent === null) continue;
      if (n.scrollWidth > n.clientWidth + 1 || n.scrollHeight > n.clientHeight + 1) {
        problems.push(`text cut off: "${n.textContent.trim().slice(0, 30)}"`);
      }
    }
    // Buttons, boxes, group titles and one-line labels (which may overflow
    // on either side): the text lies inside the control.
    for (const n of top.querySelectorAll('.client .ctl.choice, .client .ctl.button, .client .ctl.group, .client .ctl.static.line')) {
      const label = n.querySelector('.label, .legend, .text');
      if (n.classList.contains('hidden') || !label || !label.textContent.trim()) continue;
      const t = label.getBoundingClientRect();
      const b = n.getBoundingClientRect();
      if (t.left < b.left - 1 || t.right > b.right + 1 || t.top < b.top - 1 || t.bottom > b.bottom + 1) {
        problems.push(`text cut off: "${label.textContent.trim().slice(0, 30)}"`);
      }
    }
    window.scrollTo(scrolled[0], scrolled[1]);
    document.getElementById('desktop').scrollLeft = scrolled[2];
    document.getElementById('desktop').scrollTop = scrolled[3];
    return problems;
  }, [template, !!page.touch]);
}

// axe-core inside the page: no serious or critical violation.
async function axeProblems(page) {
  // Evaluated rather than added as a script: the page's policy allows its
  // own scripts only, and stays as it is for the test.
  if (!(await page.evaluate(() => typeof window.axe !== 'undefined'))) {
    await page.evaluate(fs.readFileSync(AXE, 'utf8'));
  }
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return result.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).slice(0, 3).join(', ')})`);
}

// One dialog of the walk on one screen: its layout, axe, a screenshot.
async function checkStep(run, page, template, step) {
  const where = `${page.screen.name} ${step}`;
  assert.deepEqual(await firstViewProblems(page, template), [], `${where}: at first view`);
  assert.deepEqual(await layoutProblems(page, template), [], where);
  if (page.screen.names) assert.deepEqual(await nameProblems(page, template), [], `${where}: names`);
  if (page.screen.axe) assert.deepEqual(await axeProblems(page), [], `${where}: axe-core`);
  await run.shot(page, `${page.screen.name}-${step}`);
}

// The walk through every dialog on one screen; nothing is saved: the bands,
// the port setup and the setup itself end with Cancel, the wizard runs its
// steps without turning the rotor and leaves through "Cancel and type the
// points", whose advanced calibration ends with Cancel too.
async function walkDialogs(run, page) {
  await page.click('#setup-button');
  await dialog(page, 1000).waitFor();
  await checkStep(run, page, 1000, '1-setup');
  await press(page, 1000, 1030);
  await dialog(page, 3000).waitFor();
  await checkStep(run, page, 3000, '2-bands');
  await press(page, 3000, 2);
  await dialog(page, 3000).waitFor({ state: 'detached' });
  await press(page, 1000, 1040);
  await dialog(page, 2000).waitFor();
  await checkStep(run, page, 2000, '3-port-setup');
  await press(page, 2000, 2);
  await dialog(page, 2000).waitFor({ state: 'detached' });

  await press(page, 1000, 1041);
  await dialog(page, 4000).waitFor();
  await waitText(page, 4000, 4001, /LEFT or RIGHT/);
  // The way into the advanced calibration is shown, with its shortcut.
  assert.equal(await page.locator('#type-points').textContent(), 'Cancel and type the points');
  assert.match(await page.locator('#type-points-hint').textContent(), /Ctrl\+click on the wizard\u2019s Cancel/);
  await checkStep(run, page, 4000, '4-wizard-10000');
  const steps = [
    [4006, /Enter the value/, '5-wizard-10001'],
    [1, /EXACTLY 360 degrees/, '6-wizard-10002'],
    [1, /UP or DOWN/, '7-wizard-10003'],
    [4006, /Enter the value/, '8-wizard-10004'],
    [1, /DOWN/, '9-wizard-10005'],
  ];
  for (const [id, text, step] of steps) {
    await press(page, 4000, id);
    await waitText(page, 4000, 4001, text);
    await page.waitForFunction(() => !document.querySelector('#desktop [data-template="4000"]').inert);
    await checkStep(run, page, 4000, step);
  }
  if (page.touch) await page.locator('#type-points').tap();
  else await page.locator('#type-points').click();
  await dialog(page, 5000).waitFor();
  await checkStep(run, page, 5000, '10-advanced-calibration');
  await press(page, 5000, 2);
  await dialog(page, 4000).waitFor({ state: 'detached' });
  await press(page, 1000, 2);
  await dialog(page, 1000).waitFor({ state: 'detached' });
  await page.waitForFunction(() => document.getElementById('notice').textContent.startsWith('Setup cancelled.'));
}

// Holds a simulated controller button until the axis stops at its end: by
// touch on a touch screen (a press that lasts), else with the mouse.
async function holdToStop(page, axis, direction) {
  const button = page.locator(`#controller [data-axis="${axis}"] .hold[data-direction="${direction}"]`);
  const turning = (want) => page.waitForFunction(
    ([a, w]) => document.querySelector(`#controller [data-axis="${a}"] .sim-angle`).textContent.includes('turning') === w,
    [axis, want], { timeout: 20000 });
  await button.scrollIntoViewIfNeeded();
  const b = await button.boundingBox();
  const at = { x: b.x + b.width / 2, y: b.y + b.height / 2 };
  if (page.touch) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at] });
    await turning(true);
    await turning(false);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await cdp.detach();
  } else {
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await turning(true);
    await turning(false);
    await page.mouse.up();
  }
  await page.waitForFunction(
    (a) => !document.querySelector(`#controller [data-axis="${a}"] .hold.held`), axis);
}

// Waits until the wizard's raw readout lies in [min, max], or until the rotor
// tick (once a second), the wizard's timer (four times a second) and the
// page have had time to bring a new sample (`within` ms); the reading.
async function readoutAfterTick(page, readoutId, [min, max], within = 1800) {
  await page.waitForFunction(([i, lo, hi]) => {
    const v = Number(document.querySelector(`#desktop [data-template="4000"] [data-id="${i}"]`).textContent);
    return v >= lo && v <= hi;
  }, [readoutId, min, max], { timeout: within }).catch((e) => {
    if (!(e instanceof Error) || e.name !== 'TimeoutError') throw e;
  });
  return Number(await textOf(page, 4000, readoutId));
}

// Trims an axis down, a step at a time, until the wizard's raw readout is
// 254 or less; the reading the wizard will take.
async function trimTo254(page, axis, readoutId) {
  const minus = page.locator(`#controller [data-axis="${axis}"] .trim[data-step="-1"]`);
  // First the reading of the rotor at its stop, not one taken on the way.
  await readoutAfterTick(page, readoutId, [250, 255], 3000);
  for (let i = 0; i < 40; i++) {
    const raw = await readoutAfterTick(page, readoutId, [0, 254]);
    if (raw >= 250 && raw <= 254) return raw;
    if (raw < 250) throw new Error(`trimmed too far: ${raw}`);
    if (page.touch) await minus.tap();
    else await minus.click();
  }
  throw new Error('could not trim to 254');
}

async function enter(page, template, id, text) {
  await control(page, template, id).fill(text);
}

// The keys Tab reaches in the innermost dialog, from its first control on.
async function tabOrder(page, count) {
  const ids = [];
  for (let i = 0; i < count; i++) {
    ids.push(await page.evaluate(() => document.activeElement.dataset.id || document.activeElement.className));
    await page.keyboard.press('Tab');
  }
  return ids;
}

async function main() {
  const o = args();
  const run = new Run(o);
  const deadline = setTimeout(() => {
    console.error('browser test: out of time');
    run.stop().finally(() => process.exit(1));
  }, TIME_LIMIT_MS);
  try {
    fs.writeFileSync(run.ini, '[Radios]\nNumberOfRadios=4\nType1=FT-736R\nType2=IC-821H\nType3=TS-790\nType4=Yaesu FT-847\n');
    await run.startDaemon();
    run.browser = await launchBrowser();

    // --- Every dialog on every screen; axe-core on the smallest and the largest.
    for (const screen of SCREENS) {
      screen.axe = screen !== SCREENS[1];
      screen.names = screen === SCREENS[0];
      const page = await run.newPage(screen);
      page.screen = screen;
      page.touch = screen.touch;
      assert.equal(await page.locator('h1').textContent(), 'Zelmoor rotor and radio interface');
      if (screen.axe) assert.deepEqual(await axeProblems(page), [], `${screen.name} page: axe-core`);
      await run.shot(page, `${screen.name}-0-page`);
      await walkDialogs(run, page);
      await page.context().close();
    }

    const page = await run.newPage(SCREENS[0]);
    page.screen = SCREENS[0];
    // --- The setup dialog with the keyboard alone: Tab in template order,
    // Space on a button, arrows in a list, Escape for Cancel, Enter for OK.
    await page.focus('#setup-button');
    await page.keyboard.press('Enter');
    await dialog(page, 1000).waitFor();
    assert.equal(await dialog(page, 1000).locator('.caption .title').textContent(), 'Zelmoor Driver Setup');
    // The readouts start as the degree sign alone, then the timer fills them.
    await page.waitForFunction(() => /^-?\d+°$/.test(
      document.querySelector('#desktop [data-template="1000"] [data-id="1004"]').textContent));
    assert.deepEqual(await tabOrder(page, 11),
                     ['1', '2', '1040', '1041', '1001', '1002', '1003', '1010', '1020', '1030', '1011']);
    const other = await run.newPage();
    assert.equal(await other.locator('#setup-note').textContent(), 'The setup is open in another browser.');
    assert.equal(await other.locator('#setup-button').isDisabled(), true);
    await run.shot(other, 'second-browser');
    await other.context().close();
    assert.match(await rotctld(run.rotPort, 'p'), /^-?\d+(\.\d+)?\n-?\d+(\.\d+)?\n/);

    await page.keyboard.press('Alt+z');  // A&zimuth Skew's field
    assert.equal(await page.evaluate(() => document.activeElement.dataset.id), '1002');
    await page.keyboard.type('-5');
    for (let i = 0; i < 5; i++) await page.keyboard.press('Tab');  // to Radio 2's type list
    assert.equal(await page.evaluate(() => document.activeElement.dataset.id), '1011');
    await page.keyboard.press('ArrowDown');  // its first entry: FT-736R
    await page.keyboard.press('ArrowDown');  // IC-821H
    await page.keyboard.press('Tab');
    await page.keyboard.press('ArrowDown');  // Port B
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.id), '1031');
    await page.keyboard.press('Space');  // Bands of radio 2
    await dialog(page, 3000).waitFor();
    assert.equal(await dialog(page, 3000).locator('.caption .title').textContent(), 'IC-821H');
    for (let i = 0; i < 2; i++) await page.keyboard.press('Tab');  // OK, Cancel, then 3001
    assert.equal(await page.evaluate(() => document.activeElement.dataset.id), '3001');
    await page.keyboard.press('Space');  // Transmit 144Mhz
    for (let i = 0; i < 5; i++) await page.keyboard.press('Tab');
    await page.keyboard.press('Space');  // Receive 430Mhz
    await page.waitForFunction(() => document.querySelector('#desktop [data-template="3000"] [data-id="3006"]').classList.contains('checked'));
    assert.equal(await isChecked(page, 3000, 3001), true);
    assert.equal(await isChecked(page, 3000, 3005), false);
    await run.shot(page, 'keyboard-bands');
    await page.keyboard.press('Enter');  // on a box: the default button, OK
    await dialog(page, 3000).waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement.dataset.id), '1031');

    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    for (let i = 0; i < 100 && (await page.evaluate(() => document.activeElement.dataset.id)) !== '1040'; i++) {
      await page.keyboard.press('Shift+Tab');
    }
    await page.keyboard.press('Enter');  // Port Setup
    await dialog(page, 2000).waitFor();
    // Defaults: 4800, None, 8, 2 on both ports.
    for (const id of [2014, 2030, 2043, 2022, 2114, 2130, 2143, 2122]) {
      assert.equal(await isChecked(page, 2000, id), true, `button ${id} selected`);
    }
    // The first tab stop, Port A's Baud Rate group, has the focus.
    assert.equal(await page.evaluate(() => document.activeElement.dataset.id), '2011');
    for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowDown');  // arrows within the group
    assert.equal(await page.evaluate(() => document.activeElement.dataset.id), '2015');
    await page.keyboard.press('Space');  // Port A 9600
    await page.waitForFunction(() => document.querySelector('#desktop [data-template="2000"] [data-id="2015"]').classList.contains('checked'));
    assert.equal(await isChecked(page, 2000, 2014), false);
    assert.equal(await isChecked(page, 2000, 2114), true);
    await run.shot(page, 'keyboard-port-setup');
    await page.keyboard.press('Enter');  // OK
    await dialog(page, 2000).waitFor({ state: 'detached' });
    await control(page, 1000, 1001).focus();
    await page.keyboard.press('Enter');  // OK of the setup dialog
    await dialog(page, 1000).waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.getElementById('notice').textContent.includes('restarted'));

    assert.deepEqual(readIni(run.ini), {
      Radios: { NumberOfRadios: '4', Type1: 'FT-736R', Type2: 'IC-821H', Type3: 'TS-790', Type4: 'Yaesu FT-847' },
      'ZLM Setup': {
        Port: '03E0', AzimSkew: '-5', ElevSkew: '0',
        Radio1: 'None', Radio1Port: '0', Radio1Bands: '0000',
        Radio2: 'IC-821H', Radio2Port: '1', Radio2Bands: '0102',
        Radio3: 'None', Radio3Port: '0', Radio3Bands: '0000',
        Radio4: 'None', Radio4Port: '0', Radio4Bands: '0000',
      },
      'Port A': { Baud: '9600', Parity: '1', DataBits: '8', StopCode: '3' },
      'Port B': { Baud: '4800', Parity: '1', DataBits: '8', StopCode: '3' },
    });
    await page.waitForFunction(() => document.querySelector('#slots tr:nth-child(2)').textContent.includes('IC-821H'));
    assert.equal(await page.locator('#slots tr.differs').count(), 0);
    await run.shot(page, 'after-setup');

    // --- A Cancel keeps the dialogs' choices in the running driver: the page
    // says so, and shows them beside the saved slots.
    await page.click('#setup-button');
    await dialog(page, 1000).waitFor();
    await control(page, 1000, 1013).selectOption('Yaesu FT-847');
    await press(page, 1000, 1033);
    await dialog(page, 3000).waitFor();
    await press(page, 3000, 3002);  // Transmit 430Mhz
    await page.waitForFunction(() => document.querySelector('#desktop [data-template="3000"] [data-id="3002"]').classList.contains('checked'));
    await press(page, 3000, 1);
    await dialog(page, 3000).waitFor({ state: 'detached' });
    await page.keyboard.press('Escape');  // Cancel
    await dialog(page, 1000).waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.getElementById('notice').textContent.startsWith('Setup cancelled.'));
    // The notice names what runs unsaved: this setup's choices, and the
    // points the wizards of the walk above took before they were cancelled
    // (Setup's OK does not save the calibration).
    const notice = await page.locator('#notice').textContent();
    assert.match(notice, /^Setup cancelled\. Running but not saved \(until zazod restarts, or Restore the saved settings\): /);
    for (const part of ['Radio 4 Yaesu FT-847 (saved: None)', 'Radio 4 transmit bands 430 MHz (saved: none)',
                        'Azimuth left end, degrees 181° (saved: 180°)']) {
      assert.ok(notice.includes(part), `notice names ${part}: ${notice}`);
    }
    assert.doesNotMatch(notice, /Already saved/);
    await page.waitForFunction(() => document.querySelectorAll('#slots tr.differs').length === 1);
    const row4 = page.locator('#slots tr:nth-child(4)');
    assert.match(await row4.locator('td:nth-child(2)').textContent(), /^None\s*running: Yaesu FT-847$/);
    assert.match(await row4.locator('td:nth-child(4)').textContent(), /^–\s*running: 430 MHz$/);
    assert.match(await page.locator('#slots-hint').textContent(), /running driver holds/);
    assert.equal(readIni(run.ini)['ZLM Setup'].Radio4, 'None');
    await run.shot(page, 'running-beside-saved');
    // The next setup shows the running choice; its OK saves it.
    await page.click('#setup-button');
    await dialog(page, 1000).waitFor();
    assert.equal(await control(page, 1000, 1013).inputValue(), 'Yaesu FT-847');
    await press(page, 1000, 2);
    await dialog(page, 1000).waitFor({ state: 'detached' });

    // --- What runs unsaved is listed beside what zlmdrv.ini holds, the
    // calibration beside the antenna too; Restore the saved settings
    // reloads the driver from the file and they are gone.
    await page.waitForFunction(() => !document.getElementById('unsaved').hidden);
    const unsaved = await page.locator('#unsaved-rows tr').allTextContents();
    assert.ok(unsaved.some((r) => /^Radio 4\s*Yaesu FT-847\s*None$/.test(r)), unsaved.join(' | '));
    assert.ok(unsaved.some((r) => /^Azimuth left end, degrees\s*181°\s*180°$/.test(r)), unsaved.join(' | '));
    assert.match(await page.locator('#calibration-unsaved').textContent(), /Azimuth left end, degrees 181° \(saved: 180°\)/);
    await run.shot(page, 'running-not-saved');
    await page.click('#restore-button');
    await page.waitForFunction(() => document.getElementById('notice').textContent.startsWith('The saved settings were restored'));
    await page.waitForFunction(() => document.getElementById('unsaved').hidden);
    assert.equal(await page.locator('#calibration-unsaved').isHidden(), true);
    assert.equal(await page.locator('#slots tr.differs').count(), 0);
    assert.match(run.log, /reload: driver .* enabled again/);
    await page.context().close();

    // --- The calibration wizard on the phone, with taps alone.
    const phone = await run.newPage(SCREENS[2]);
    phone.screen = SCREENS[2];
    phone.touch = true;
    await phone.locator('#setup-button').tap();
    await dialog(phone, 1000).waitFor();
    await press(phone, 1000, 1041);
    await dialog(phone, 4000).waitFor();
    assert.match(await textOf(phone, 4000, 4001), /Press the LEFT or RIGHT button to continue/);
    // Waiting for a direction: only the two direction buttons and Cancel.
    assert.deepEqual(await visible(phone, 4000, [1, 2, 4002, 4003, 4004, 4005, 4006]),
                     [false, true, false, false, false, true, true]);
    assert.equal(await textOf(phone, 4000, 4006), 'Right');

    await press(phone, 4000, 4006);  // Right: clockwise makes the count rise
    await waitText(phone, 4000, 4001, /Enter the value/);
    assert.deepEqual(await visible(phone, 4000, [1, 2, 4002, 4003, 4004, 4005, 4006]),
                     [true, true, true, true, true, false, false]);
    await holdToStop(phone, 'azimuth', 1);
    const azRight = await trimTo254(phone, 'azimuth', 1004);
    await enter(phone, 4000, 4002, '180');
    await run.shot(phone, 'calibration-azimuth-right');
    await press(phone, 4000, 1);

    await waitText(phone, 4000, 4001, /EXACTLY 360 degrees/);
    await holdToStop(phone, 'azimuth', -1);
    const azLeft = await readoutAfterTick(phone, 1004, [0, 5], 3000);
    await press(phone, 4000, 1);

    await waitText(phone, 4000, 4001, /UP or DOWN/);
    assert.equal(await textOf(phone, 4000, 4005), 'Down');
    await press(phone, 4000, 4006);  // Up
    await waitText(phone, 4000, 4001, /Enter the value/);
    await holdToStop(phone, 'elevation', 1);
    const elUp = await trimTo254(phone, 'elevation', 1005);
    await enter(phone, 4000, 4002, '180');
    await press(phone, 4000, 1);

    await waitText(phone, 4000, 4001, /DOWN/);
    await holdToStop(phone, 'elevation', -1);
    const elDown = await readoutAfterTick(phone, 1005, [0, 5], 3000);
    await enter(phone, 4000, 4002, '0');
    await run.shot(phone, 'calibration-last-step');
    await press(phone, 4000, 1);
    await dialog(phone, 4000).waitFor({ state: 'detached' });

    const calibration = () => {
      const setup = readIni(run.ini)['ZLM Setup'];
      const points = {};
      for (const k of ['AzimDegRt', 'AzimDecRt', 'AzimDegLf', 'AzimDecLf', 'ElevDegUp', 'ElevDecUp', 'ElevDegDn', 'ElevDecDn']) {
        points[k] = Number(setup[k]);
      }
      return points;
    };
    assert.deepEqual(calibration(), {
      AzimDegRt: 180, AzimDecRt: azRight, AzimDegLf: 181, AzimDecLf: azLeft,
      ElevDegUp: 180, ElevDecUp: elUp, ElevDegDn: 0, ElevDecDn: elDown,
    });
    assert.ok(azRight >= 250 && azRight <= 254 && azLeft <= 5, `azimuth counts ${azRight}, ${azLeft}`);
    assert.ok(elUp >= 250 && elUp <= 254 && elDown <= 5, `elevation counts ${elUp}, ${elDown}`);

    // --- The advanced calibration on the phone: its control, the live
    // points, and an OK that saves what was typed.
    await press(phone, 1000, 1041);
    await dialog(phone, 4000).waitFor();
    await phone.locator('#type-points').tap();
    await dialog(phone, 5000).waitFor();
    assert.equal(await control(phone, 5000, 5003).inputValue(), String(azRight));
    assert.equal(await control(phone, 5000, 5002).inputValue(), '181');
    await control(phone, 5000, 5008).tap();
    await enter(phone, 5000, 5008, '90');
    await run.shot(phone, 'advanced-calibration');
    await press(phone, 5000, 1);
    await dialog(phone, 4000).waitFor({ state: 'detached' });
    assert.equal(calibration().ElevDegUp, 90);
    assert.equal(calibration().AzimDecRt, azRight);

    // --- Ctrl held on the wizard's Cancel opens the advanced calibration as well.
    await phone.context().close();
    const desk = await run.newPage(SCREENS[0]);
    await desk.click('#setup-button');
    await dialog(desk, 1000).waitFor();
    await control(desk, 1000, 1041).click();
    await dialog(desk, 4000).waitFor();
    await control(desk, 4000, 2).click({ modifiers: ['Control'] });
    await dialog(desk, 5000).waitFor();
    assert.equal(await control(desk, 5000, 5008).inputValue(), '90');
    await control(desk, 5000, 2).click();
    await dialog(desk, 4000).waitFor({ state: 'detached' });

    // --- A page that closes with the setup open cancels it; the next may open it.
    await desk.context().close();
    const next = await run.newPage();
    await next.waitForFunction(() => !document.getElementById('setup-button').disabled, null, { timeout: 5000 });
    assert.match(await rotctld(run.rotPort, 'p'), /^-?\d+(\.\d+)?\n/);

    // --- The antenna picture follows a hamlib client's target.
    assert.match(await rotctld(run.rotPort, 'P 90 30', 1), /RPRT 0/);
    await next.waitForFunction(() => document.getElementById('az-target').textContent === '→ 90°');
    assert.equal(await next.locator('#el-target').textContent(), '→ 30°');
    await run.shot(next, 'page-with-target');
    // --- Refused requests are shown where they happened, with the client.
    const rig = net.connect(run.rigPort, '127.0.0.1');
    await new Promise((ok) => rig.once('connect', ok));
    const rigClient = `127.0.0.1:${rig.localPort}`;
    const rigReply = new Promise((ok) => rig.once('data', (d) => ok(d.toString())));
    rig.write('F 2400000000\n');  // no slot serves 2400 MHz
    assert.equal(await rigReply, 'RPRT -9\n');
    rig.end();
    await next.waitForFunction(() => !document.getElementById('radio-refusal').hidden);
    const refusal = await next.locator('#radio-refusal').textContent();
    const at = /^Refused at \d\d:\d\d:\d\d: /.exec(refusal);
    assert.ok(at, refusal);
    assert.ok(refusal.startsWith(`\u2018F 2400000000\u2019 from rigctld client ${rigClient} (RPRT -9): no radio slot ` +
                                 'serves receive 2400.000000 MHz', at[0].length), refusal);
    assert.match(await rotctld(run.rotPort, 'P 500 0', 1), /RPRT -1/);
    await next.waitForFunction(() => !document.getElementById('rotor-refusal').hidden);
    assert.match(await next.locator('#rotor-refusal').textContent(),
                 /^Refused at \d\d:\d\d:\d\d: \u2018P 500 0\u2019 from rotctld client 127\.0\.0\.1:\d+ \(RPRT -1\): outside the calibrated range/);
    await run.shot(next, 'refusals');

    // --- Stopping the daemon under two nested dialogs unwinds them: nothing
    // is saved, and the daemon still exits cleanly (checked below).
    const before = fs.readFileSync(run.ini, 'latin1');
    await next.click('#setup-button');
    await dialog(next, 1000).waitFor();
    await control(next, 1000, 1040).click();
    await dialog(next, 2000).waitFor();
    await control(next, 2000, 2111).click();  // Port B 300, live only

    // SIGTERM closes the driver cleanly, and a sanitizer build reports nothing.
    process.kill(run.daemon.pid, 'SIGTERM');
    const code = await exited(run.daemon);
    assert.equal(code, 0, 'zazod exit code');
    assert.equal(fs.readFileSync(run.ini, 'latin1'), before);
    assert.match(run.log, /SIGTERM: stopping/);
    assert.doesNotMatch(run.log, /Sanitizer|runtime error/);
    assert.match(run.log, /driver closed; relays off/);

    // --- With zazod gone the page shows nothing as live: every value is
    // marked stale, every control is off, until zazod answers again.
    await next.waitForSelector('body[data-connected="no"]');
    const stale = () => next.evaluate(() => ({
      // Shown, and not dimmed with the stale values.
      banner: !document.getElementById('stale').hidden && document.getElementById('stale').closest('.stale') === null,
      fresh: [...document.querySelectorAll('[data-live]')].filter((n) => !n.classList.contains('stale')).map((n) => n.id || n.className),
      enabled: [...document.querySelectorAll('main button')].filter((b) => !b.disabled).map((b) => b.id || b.textContent),
      dialogs: document.querySelectorAll('#desktop .dlg').length,
    }));
    assert.deepEqual(await stale(), { banner: true, fresh: [], enabled: [], dialogs: 0 });
    assert.match(await next.locator('#az-value').evaluate((n) => getComputedStyle(n, '::after').content), /stale/);
    await run.shot(next, 'stale');
    await run.startDaemon(run.httpPort);
    await next.waitForSelector('body[data-fresh="yes"]', { timeout: 15000 });
    const fresh = await stale();
    assert.equal(fresh.banner, false);
    assert.ok(fresh.fresh.length > 10, fresh.fresh.join(' '));
    assert.ok(fresh.enabled.includes('setup-button'), fresh.enabled.join(' '));
    assert.deepEqual(run.pageErrors || [], []);
    assert.equal(await run.stop(), 0, 'second zazod exit code');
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
