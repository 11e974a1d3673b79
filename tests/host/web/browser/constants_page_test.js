// Browser test of what the setup page reads with the driver's numbers that
// the daemon sends it (the rotor's stall bits, the band and mode names):
// the page holds no copy of them, so a page that read them wrongly, or a
// daemon that sent wrong ones, shows the wrong thing here. zazod runs on
// the simulated board with its azimuth jammed at 45 degrees; a target past
// the jam stalls the azimuth, and only the azimuth, and the
// page must say so; a frequency sent to the radios must show in its band's
// mode.
//
//   node constants_page_test.js --zazod PATH --library PATH --out DIR
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { args, launchBrowser, Zazod } = require('./page_test_support.js');

const TIME_LIMIT_MS = 60000;

// One request on a fresh connection of a hamlib server; its first line.
function ask(port, line) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    let data = '';
    const timer = setTimeout(() => {
      socket.destroy();
      reject(new Error(`no answer to ${line}`));
    }, 5000);
    socket.on('data', (d) => {
      data += d.toString();
      if (data.includes('\n')) {
        clearTimeout(timer);
        socket.end();
        resolve(data.split('\n')[0]);
      }
    });
    socket.on('error', reject);
    socket.write(line + '\n');
  });
}

async function main() {
  const o = args();
  const out = path.resolve(o.out);
  fs.rmSync(out, { recursive: true, force: true });
  fs.mkdirSync(path.join(out, 'config'), { recursive: true });
  const zazod = new Zazod({
    zazod: o.zazod, library: o.library, dir: out, config: path.join(out, 'config'),
    extra: ['--sim-jam-azimuth', '45', '--sim-az-speed', '30', '--sim-el-speed', '60'],
  });
  const timer = setTimeout(() => {
    console.error('constants browser test: over the time limit');
    zazod.stop().finally(() => process.exit(1));
  }, TIME_LIMIT_MS);
  let browser = null;
  const errors = [];
  try {
    await zazod.start();
    browser = await launchBrowser();
    const page = await browser.newPage();
    page.on('pageerror', (e) => errors.push(e.message));
    // The first message on the socket is the constants.
    const first = new Promise((ok) => page.on('websocket', (ws) =>
      ws.once('framereceived', (frame) => ok(JSON.parse(frame.payload)))));
    await page.goto(zazod.url);
    assert.equal((await first).type, 'constants');
    await page.waitForSelector('body[data-fresh="yes"]');
    assert.equal(await page.locator('#rotor-flags').textContent(), '');

    // The demo profile's radios serve 144 and 430 MHz, sent and shown.
    assert.equal(await ask(zazod.ports.rigctld, 'F 145800000'), 'RPRT 0');
    assert.equal(await ask(zazod.ports.rigctld, 'M FM 0'), 'RPRT 0');
    await page.waitForFunction(() => document.getElementById('selections').textContent.includes('FM'),
                               null, { timeout: 10000 });
    assert.match(await page.locator('#selections').textContent(), /145\.800000 MHz, FM/);
    const bands = await page.locator('#slots tr').first().locator('td').allTextContents();
    assert.ok(bands.some((t) => /^(144|430)( 430)? MHz$/.test(t)), bands.join(' | '));

    assert.equal(await ask(zazod.ports.rotctld, 'P 90 0'), 'RPRT 0');
    // The driver declares the stall after its idle ticks without movement.
    await page.waitForFunction(() => document.getElementById('rotor-flags').textContent.includes('stalled'),
                               null, { timeout: 30000 });
    assert.equal(await page.locator('#rotor-flags').textContent(), 'azimuth stalled');
    await page.screenshot({ path: path.join(out, 'stalled.png') });
    assert.deepEqual(errors, []);
    console.log('constants browser test: passed');
  } catch (e) {
    console.error(e);
    console.error('--- zazod log ---\n' + zazod.log);
    process.exitCode = 1;
  } finally {
    clearTimeout(timer);
    if (browser) await browser.close().catch(() => {});
    await zazod.stop();
    zazod.saveLog();
  }
}

main();
