// Browser test of the setup page's passes: Playwright drives the system's
// headless chromium against zazod on the simulated board. A tracker (a raw
// rotctld connection) runs a pass; on a phone (390 x 844, touch) and a
// desktop (1280 x 900) the page draws the live chart of the pass while it
// runs, lists it once it has ended, and draws its chart when it is chosen.
// Each chart must fit its card, have its canvas painted and show the five
// series, and nothing of the list may reach past the card or make the page
// scroll sideways. Screenshots land in the output folder.
//
//   node logbook_page_test.js --zazod PATH --library PATH --out DIR
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { args, launchBrowser, Zazod } = require('./page_test_support.js');

const TIME_LIMIT_MS = 120000;
const SCREENS = [
  { name: 'phone', width: 390, height: 844, touch: true },
  { name: 'desktop', width: 1280, height: 900, touch: false },
];

// A tracker: one rotctld connection sending targets, each answered.
class Tracker {
  constructor(port) {
    this.socket = net.createConnection({ host: '127.0.0.1', port });
    this.buffer = '';
    this.waiting = [];
    this.socket.on('data', (d) => {
      this.buffer += d;
      let at;
      while ((at = this.buffer.indexOf('\n')) >= 0) {
        const line = this.buffer.slice(0, at);
        this.buffer = this.buffer.slice(at + 1);
        const w = this.waiting.shift();
        if (w) w(line);
      }
    });
  }
  ask(line) {
    return new Promise((ok) => {
      this.waiting.push(ok);
      this.socket.write(line + '\n');
    });
  }
  close() {
    this.socket.end();
  }
}

// zazod with a settings directory of its own in `out`.
async function startDaemon(o, out) {
  const config = path.join(out, 'config');
  fs.rmSync(out, { recursive: true, force: true });
  fs.mkdirSync(config, { recursive: true });
  const daemon = new Zazod({
    zazod: o.zazod, library: o.library, dir: out, config,
    extra: ['--sim-az-speed', '6', '--sim-el-speed', '3'],
  });
  await daemon.start();
  return daemon;
}

// What a chart container shows: its box, its card's, whether its canvas
// has paint on it, and its legend's labels.
async function chartState(page, id) {
  return page.evaluate((boxId) => {
    const box = document.getElementById(boxId);
    const card = box.closest('.card').getBoundingClientRect();
    const canvas = box.querySelector('canvas');
    let painted = 0;
    if (canvas && canvas.width > 0 && canvas.height > 0) {
      const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 0) painted++;
    }
    const r = box.getBoundingClientRect();
    return {
      hidden: box.hidden,
      left: r.left, right: r.right, width: r.width, height: r.height,
      cardLeft: card.left, cardRight: card.right,
      painted,
      labels: [...box.querySelectorAll('.u-legend .u-label')].map((l) => l.textContent),
      viewport: document.documentElement.clientWidth,
    };
  }, id);
}

function checkChart(state, screen, what) {
  assert.equal(state.hidden, false, `${screen.name}: ${what} hidden`);
  assert.ok(state.painted > 1000, `${screen.name}: ${what} has no paint (${state.painted})`);
  assert.ok(state.left >= state.cardLeft - 0.5 && state.right <= state.cardRight + 0.5,
            `${screen.name}: ${what} overflows its card: ${JSON.stringify(state)}`);
  assert.ok(state.right <= state.viewport + 0.5, `${screen.name}: ${what} wider than the screen`);
  for (const series of ['target az', 'azimuth', 'target el', 'elevation', 'error']) {
    assert.ok(state.labels.includes(series), `${screen.name}: ${what} lacks ${series}`);
  }
}

// Whether anything of the passes' card reaches past it or past the screen:
// the page must not scroll sideways, and every cell of the list must lie
// inside the card.
async function overflowState(page) {
  return page.evaluate(() => {
    const card = document.getElementById('logbook').getBoundingClientRect();
    const cells = [...document.querySelectorAll('#pass-list td, #pass-list .pass-pick')];
    return {
      viewport: document.documentElement.clientWidth,
      scrollWidth: document.documentElement.scrollWidth,
      cardLeft: card.left, cardRight: card.right,
      outside: cells.map((c) => ({ text: c.textContent, r: c.getBoundingClientRect() }))
        .filter(({ r }) => r.left < card.left - 0.5 || r.right > card.right + 0.5)
        .map(({ text, r }) => `${text}: ${r.left.toFixed(1)}..${r.right.toFixed(1)}`),
      clipped: cells.filter((c) => c.scrollWidth > c.clientWidth + 1).map((c) => c.textContent),
      cells: cells.length,
    };
  });
}

function checkNoOverflow(state, screen) {
  assert.ok(state.cells > 0, `${screen.name}: the pass list has no cells`);
  assert.ok(state.scrollWidth <= state.viewport,
            `${screen.name}: the page scrolls sideways (${state.scrollWidth} > ${state.viewport})`);
  assert.deepEqual(state.outside, [],
                   `${screen.name}: cells past the card ${state.cardLeft}..${state.cardRight}`);
  assert.deepEqual(state.clipped, [], `${screen.name}: cells cut off`);
}

async function main() {
  const o = args();
  const timer = setTimeout(() => {
    console.error('logbook browser test: over the time limit');
    process.exit(1);
  }, TIME_LIMIT_MS);
  const daemon = await startDaemon(o, o.out);
  let browser = null;
  const errors = [];
  try {
    browser = await launchBrowser();
    const url = `http://127.0.0.1:${daemon.ports.http}/`;
    // One screen at a time, each closed after: a client address has only a
    // few of the page's connection places.
    const open = async (screen) => {
      const context = await browser.newContext({
        viewport: { width: screen.width, height: screen.height },
        hasTouch: screen.touch, isMobile: screen.touch,
      });
      const page = await context.newPage();
      page.on('pageerror', (e) => errors.push(`${screen.name}: ${e.message}`));
      await page.goto(url);
      await page.waitForSelector('#pass-now');
      return { context, page };
    };
    const waitText = async (page, screen, test, what) => {
      await page.waitForFunction(test, null, { timeout: 15000 }).catch(async (e) => {
        throw new Error(`${screen.name}, ${what}: "${await page.locator('#pass-now').textContent()}": ${e}`);
      });
    };
    // A pass: a tracker re-sends its target every quarter second, as
    // Gpredict does, while both screens look at it live.
    const tracker = new Tracker(Number(daemon.ports.rotctld));
    let az = 20;
    const sending = setInterval(() => {
      tracker.ask(`P ${az} ${az / 2}`);
      az = az < 60 ? az + 1 : az;
    }, 250);
    for (const screen of SCREENS) {
      const { context, page } = await open(screen);
      await waitText(page, screen, () => document.getElementById('pass-now').textContent
        .startsWith('Tracking now for rotctld 127.0.0.1:'), 'tracking');
      await page.waitForSelector('#pass-live canvas', { timeout: 15000 });
      await page.waitForTimeout(2500);  // a live refresh or two
      checkChart(await chartState(page, 'pass-live'), screen, 'the live chart');
      await page.locator('#logbook').screenshot({ path: path.join(o.out, `live-${screen.name}.png`) });
      await context.close();
    }
    clearInterval(sending);
    tracker.close();
    for (const screen of SCREENS) {
      const { context, page } = await open(screen);
      await waitText(page, screen, () => document.getElementById('pass-now').textContent ===
        'Not tracking.', 'the pass ended');
      const pick = page.locator('#pass-list .pass-pick').first();
      if (screen.touch) {
        const box = await pick.boundingBox();
        assert.ok(box.height >= 44, `${screen.name}: a pass's button is ${box.height} px high`);
        await pick.tap();
      } else {
        await pick.click();
      }
      await page.waitForSelector('#pass-chart canvas', { timeout: 15000 });
      checkChart(await chartState(page, 'pass-chart'), screen, 'the chosen pass\'s chart');
      checkNoOverflow(await overflowState(page), screen);
      const cells = await page.locator('#pass-list tr').first().locator('td').allTextContents();
      assert.ok(cells[2].startsWith('rotctld 127.0.0.1:'), cells.join(' | '));
      assert.match(cells[3], /°$/);
      await page.locator('#logbook').screenshot({ path: path.join(o.out, `past-${screen.name}.png`) });
      await context.close();
    }
    assert.deepEqual(errors, []);
    console.log('logbook browser test: passed');
  } finally {
    clearTimeout(timer);
    if (browser) await browser.close().catch(() => {});
    await daemon.stop();
    daemon.saveLog();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
