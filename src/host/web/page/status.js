// The status part of the page: the link indicator, the daemon's error
// line, the rotor's compass and elevation dials, the radio slots, the last
// selections, the simulated controller's readings, what runs unsaved, the
// last refused requests and the Setup and Restore buttons.
//
// Nothing shown is older than the connection: when it drops, every live
// value (each element marked data-live) is marked stale and every control
// is off, until the first status of the next connection.

import { $, el } from './dom.js';
import { renderUnsaved, renderRefusals } from './status_extras.js';
import { constants } from './constants.js';

let lastStatus = null;
let errorTimer = 0;
let live = false;  // a status came since the connection opened

export function setLink(up) {
  const link = $('link');
  link.textContent = up ? 'connected' : 'disconnected';
  link.classList.toggle('off', !up);
  document.body.dataset.connected = up ? 'yes' : 'no';
  setLive(false);
}

function setLive(on) {
  live = on;
  document.body.dataset.fresh = on ? 'yes' : 'no';
  $('stale').hidden = on;
  for (const n of document.querySelectorAll('[data-live]')) n.classList.toggle('stale', !on);
  for (const b of document.querySelectorAll('main button:not(#setup-button):not(#restore-button)')) {
    b.disabled = !on;
  }
  updateSetupButton();
}

export function showError(reason) {
  const e = $('error');
  e.textContent = reason ? 'The daemon said: ' + reason : '';
  clearTimeout(errorTimer);
  errorTimer = setTimeout(() => (e.textContent = ''), 6000);
}

const pictures = {};

export function buildPictures() {
  const c = $('compass');
  el('circle', { class: 'dial', r: 100 }, c);
  for (let a = 0; a < 360; a += 10) {
    const major = a % 30 === 0;
    const r1 = major ? 88 : 94;
    const s = Math.sin((a * Math.PI) / 180);
    const k = -Math.cos((a * Math.PI) / 180);
    el('line', { class: major ? 'tick major' : 'tick', x1: r1 * s, y1: r1 * k, x2: 100 * s, y2: 100 * k }, c);
  }
  pictures.azAim = el('polygon', { class: 'aim', points: '0,-100 -7,-114 7,-114', visibility: 'hidden' }, c);
  pictures.azNeedle = el('line', { class: 'needle', x1: 0, y1: 0, x2: 0, y2: -66 }, c);
  el('circle', { class: 'hub', r: 6 }, c);
  for (const [t, a] of [['N', 0], ['E', 90], ['S', 180], ['W', 270]]) {
    const s = Math.sin((a * Math.PI) / 180);
    const k = -Math.cos((a * Math.PI) / 180);
    el('text', { class: 'label', x: 76 * s, y: 76 * k, text: t }, c);
  }

  pictures.elScale = el('g', {}, $('elevation'));
  drawElevationScale(0, 180);
  const e = $('elevation');
  pictures.elAim = el('polygon', { class: 'aim', points: '100,0 114,-7 114,7', visibility: 'hidden' }, e);
  pictures.elNeedle = el('line', { class: 'needle', x1: 0, y1: 0, x2: 64, y2: 0 }, e);
  el('circle', { class: 'hub', r: 6 }, e);
}

// The elevation dial runs over the range targets may take, which the
// calibration sets: 0..88 after calibrating the Up point at 88 degrees.
function drawElevationScale(min, max) {
  const lo = Math.max(-10, Math.min(min, max));
  const hi = Math.min(190, Math.max(min, max));
  const g = pictures.elScale;
  if (g.dataset.min === String(lo) && g.dataset.max === String(hi)) return;
  g.textContent = '';
  g.dataset.min = String(lo);
  g.dataset.max = String(hi);
  $('elevation').setAttribute('aria-label', `elevation, ${lo} to ${hi} degrees`);
  const at = (a, r) => [r * Math.cos((a * Math.PI) / 180), -r * Math.sin((a * Math.PI) / 180)];
  const [x0, y0] = at(lo, 100);
  const [x1, y1] = at(hi, 100);
  el('path', { class: 'dial', d: `M 0 0 L ${x0} ${y0} A 100 100 0 ${hi - lo > 180 ? 1 : 0} 0 ${x1} ${y1} Z` }, g);
  for (let a = Math.ceil(lo / 10) * 10; a <= hi; a += 10) {
    const r1 = a % 30 === 0 ? 88 : 94;
    const [xa, ya] = at(a, r1);
    const [xb, yb] = at(a, 100);
    el('line', { class: a % 30 === 0 ? 'tick major' : 'tick', x1: xa, y1: ya, x2: xb, y2: yb }, g);
  }
  const labels = [lo, hi];
  for (let a = Math.ceil(lo / 45) * 45; a < hi; a += 45) {
    if (a - lo >= 15 && hi - a >= 15) labels.push(a);
  }
  for (const a of labels) {
    const [x, y] = at(a, 75);
    el('text', { class: 'label', x, y: y + (Math.abs(y) < 10 ? -8 : 0), text: String(a) }, g);
  }
}

export function showStatus(s) {
  lastStatus = s;
  // The driver's module name and description, as a host would list it.
  $('module').textContent = `Driver module ${s.name}: \u201c${s.description}\u201d.`;
  const state = $('state');
  state.textContent = 'driver ' + s.state;
  state.classList.toggle('warn', s.state !== 'enabled');

  const r = s.rotor;
  if (r.min_elevation !== undefined) drawElevationScale(r.min_elevation, r.max_elevation);
  $('az-value').textContent = `${r.azimuth}°`;
  $('el-value').textContent = `${r.elevation}°`;
  pictures.azNeedle.setAttribute('transform', `rotate(${r.azimuth})`);
  pictures.elNeedle.setAttribute('transform', `rotate(${-r.elevation})`);
  const hasAz = r.target_azimuth !== null;
  const hasEl = r.target_elevation !== null;
  pictures.azAim.setAttribute('visibility', hasAz ? 'visible' : 'hidden');
  pictures.elAim.setAttribute('visibility', hasEl ? 'visible' : 'hidden');
  if (hasAz) pictures.azAim.setAttribute('transform', `rotate(${r.target_azimuth})`);
  if (hasEl) pictures.elAim.setAttribute('transform', `rotate(${-r.target_elevation})`);
  $('az-target').textContent = hasAz ? `→ ${r.target_azimuth}°` : '';
  $('el-target').textContent = hasEl ? `→ ${r.target_elevation}°` : '';
  const flags = [];
  if (r.tracking) flags.push('tracking');
  if (r.status & constants.stall_azimuth) flags.push('azimuth stalled');
  if (r.status & constants.stall_elevation) flags.push('elevation stalled');
  $('rotor-flags').textContent = flags.join(', ');
  // Under the owner rule one client tracks the rotor (or tunes a radio
  // side) and the others cannot redirect it; the page may take it over.
  const owners = [];
  if (r.owner) owners.push(`rotor tracked by ${r.owner}`);
  if (s.owners && s.owners.receive) owners.push(`receiver tuned by ${s.owners.receive}`);
  if (s.owners && s.owners.transmit) owners.push(`transmitter tuned by ${s.owners.transmit}`);
  $('owners').textContent = owners.join('; ');
  $('take-over').hidden = owners.length === 0;

  const body = $('slots');
  body.textContent = '';
  let differs = false;
  s.slots.forEach((slot, i) => {
    const now = (s.running || [])[i] || slot;
    const tr = el('tr', {}, body);
    el('td', { text: String(i + 1) }, tr);
    const cells = [
      [slot.name, now.name],
      [portName(slot.port), portName(now.port)],
      [bandNames(slot.bands, 'transmit'), bandNames(now.bands, 'transmit')],
      [bandNames(slot.bands, 'receive'), bandNames(now.bands, 'receive')],
    ];
    for (const [saved, running] of cells) {
      const td = el('td', {}, tr);
      words(saved, el('span', { class: 'saved' }, td));
      if (running !== saved) {
        differs = true;
        tr.classList.add('differs');
        const r = el('span', { class: 'running' }, td);
        words(`running: ${running}`, r);
      }
    }
  });
  $('slots-hint').textContent = differs
    ? 'Slots as saved in zlmdrv.ini. \u201crunning:\u201d marks what the running driver holds ' +
      'instead, chosen in a setup that was cancelled; the setup\u2019s next OK saves it, a restart of ' +
      'zazod or \u201cRestore the saved settings\u201d drops it.'
    : 'Slots as saved in zlmdrv.ini.';
  const sel = [];
  const which = (x) => (x.slot >= 0 ? `radio ${x.slot + 1}, ` : '');
  if (s.transmit) sel.push(`transmit: ${which(s.transmit)}${mhz(s.transmit.frequency)}, ${modeName(s.transmit.mode)}`);
  if (s.receive) sel.push(`receive: ${which(s.receive)}${mhz(s.receive.frequency)}, ${modeName(s.receive.mode)}`);
  $('selections').textContent = sel.length ? 'Last sent: ' + sel.join(' · ') : 'Nothing sent to the radios yet.';

  const sim = $('controller');
  sim.hidden = !s.sim;
  if (s.sim) {
    for (const axis of ['azimuth', 'elevation']) {
      const row = sim.querySelector(`[data-axis="${axis}"]`);
      const a = s.sim[axis];
      row.querySelector('.trim-value').textContent = (a.trim > 0 ? '+' : '') + a.trim;
      row.querySelector('.sim-angle').textContent =
        (axis === 'azimuth' ? `heading ${a.heading.toFixed(1)}°` : `${a.angle.toFixed(1)}°`) +
        (a.moving ? ' (turning)' : '');
    }
    const overruns = s.sim.overruns || [0, 0];
    $('sim-overruns-a').textContent = overruns[0];
    $('sim-overruns-b').textContent = overruns[1];
  }
  $('notice').textContent = s.notice;
  // A failure is shown as one, with its reason, never in the success style.
  $('notice').classList.toggle('failed', !!s.notice_failed);
  renderUnsaved(s.unsaved || []);
  renderRefusals(s.refusals || []);
  setLive(true);
}

function portName(port) {
  return constants.port_names[port] || `(${port})`;
}

// A name breaks between its words, never inside one ("FT-847").
function words(text, parent) {
  text.split(' ').forEach((w, i) => {
    if (i) parent.appendChild(document.createTextNode(' '));
    el('span', { class: 'word', text: w }, parent);
  });
}

// The bands a slot's mask serves in one direction ('transmit', 'receive').
function bandNames(mask, direction) {
  const names = constants.bands.filter((b) => mask & b[direction]).map((b) => b.name);
  return names.length ? names.join(' ') + ' MHz' : '–';
}

function mhz(hz) {
  return `${(hz / 1e6).toFixed(6)} MHz`;
}

function modeName(mode) {
  return constants.modes[mode] || `mode ${mode}`;
}

export function updateSetupButton() {
  const button = $('setup-button');
  const connected = document.body.dataset.connected === 'yes' && live;
  const setup = lastStatus ? lastStatus.setup : 'closed';
  button.disabled = !connected || setup !== 'closed';
  $('restore-button').disabled = !connected || setup !== 'closed';
  $('setup-note').textContent =
    setup === 'elsewhere'
      ? 'The setup is open in another browser.'
      : setup === 'mine'
        ? 'The setup is open.'
        : 'Opens the driver\u2019s setup dialog.';
}
