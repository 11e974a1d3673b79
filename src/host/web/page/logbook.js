// The station's logbook on the page: the pass being tracked now, drawn live,
// the recent passes from zazod's pass journal, each with its chart on
// request, and how each motor's latest speed compares with its usual one.
// It reads the journal over HTTP (/journal/passes, /journal/pass/N) and
// draws with uPlot, which zazod serves beside the page.

import { $, el } from './dom.js';

const token = new URLSearchParams(location.search).get('token');
const query = token ? '?token=' + encodeURIComponent(token) : '';
const LIST_EVERY_MS = 5000;
const LIVE_EVERY_MS = 2000;
const CHART_HEIGHT = 220;

const charts = new Map();  // container id -> uPlot
let livePass = null;
let chosenPass = null;

async function getJson(path) {
  const r = await fetch(path + query, { cache: 'no-store' });
  if (!r.ok) throw new Error(`${path}: ${r.status}`);
  return r.json();
}

function clock(ms) {
  return new Date(ms).toLocaleString([], { dateStyle: 'short', timeStyle: 'medium' });
}

function length(seconds) {
  const s = Math.round(seconds);
  return s >= 3600 ? `${Math.floor(s / 3600)} h ${Math.floor(s / 60) % 60} min`
                   : `${Math.floor(s / 60)} min ${s % 60} s`;
}

function degrees(v) {
  return v === null || v === undefined ? '–' : `${v.toFixed(1)}°`;
}

// The samples as uPlot's columns: time, target and measured azimuth and
// elevation, and the error.
function columns(samples) {
  const cols = [[], [], [], [], [], []];
  for (const [tMs, tAz, tEl, az, el_, error] of samples) {
    cols[0].push(tMs / 1000);
    cols[1].push(tAz);
    cols[2].push(az);
    cols[3].push(tEl);
    cols[4].push(el_);
    cols[5].push(error);
  }
  return cols;
}

function draw(id, samples) {
  const box = $(id);
  box.hidden = false;
  if (typeof uPlot !== 'function') {
    box.textContent = 'Charts need uPlot (scripts/install-node-deps before the build).';
    return;
  }
  const data = columns(samples);
  const width = Math.max(240, box.clientWidth);
  let chart = charts.get(id);
  if (chart) {
    chart.setData(data);
    if (chart.width !== width) chart.setSize({ width, height: CHART_HEIGHT });
    return;
  }
  box.textContent = '';
  chart = new uPlot({
    width,
    height: CHART_HEIGHT,
    scales: { x: { time: false } },
    series: [
      { label: 's' },
      { label: 'target az', stroke: '#8c959f', dash: [4, 4], scale: 'deg' },
      { label: 'azimuth', stroke: '#1f6feb', width: 2, scale: 'deg' },
      { label: 'target el', stroke: '#a0a8b0', dash: [2, 4], scale: 'deg' },
      { label: 'elevation', stroke: '#2da44e', width: 2, scale: 'deg' },
      { label: 'error', stroke: '#cf222e', scale: 'err' },
    ],
    axes: [
      { label: 'seconds into the pass' },
      { scale: 'deg', label: 'degrees' },
      { scale: 'err', side: 1, label: 'error, degrees', grid: { show: false } },
    ],
  }, data, box);
  charts.set(id, chart);
}

function showHealth(health) {
  const line = $('rotor-health');
  line.textContent = '';
  line.classList.remove('error');
  const parts = [];
  for (const h of health || []) {
    let text = `${h.axis} ${h.direction} ${h.speed_deg_s.toFixed(2)}°/s`;
    if (h.median_deg_s !== null) {
      text += ` (usual ${h.median_deg_s.toFixed(2)} over ${h.passes} passes)`;
    }
    if (h.slow) {
      text += ': slower than usual';
      line.classList.add('error');
    }
    parts.push(text);
  }
  if (parts.length) line.textContent = 'Motors: ' + parts.join('; ');
}

function showList(passes) {
  const body = $('pass-list');
  body.textContent = '';
  for (const p of passes) {
    const row = el('tr', {}, body);
    const start = el('td', {}, row);
    const pick = el('button', { class: 'pass-pick', text: clock(p.started_ms) }, start);
    pick.addEventListener('click', () => choose(p.id));
    if (p.id === chosenPass) row.classList.add('chosen');
    // Each cell names its column: on a phone the rows are stacked and the
    // header is not shown.
    el('td', { 'data-label': 'Length', text: p.ended_ms === null ? 'tracking' : length(p.duration_s) },
       row);
    el('td', { 'data-label': 'Client', class: 'pass-client', text: p.client }, row);
    el('td', { 'data-label': 'Max error', text: degrees(p.error_max_deg) }, row);
    el('td', { 'data-label': 'Stalls', text: String(p.stalls ?? 0) }, row);
  }
  if (!passes.length) {
    el('td', { colspan: '5', class: 'hint', text: 'No pass recorded yet.' }, el('tr', {}, body));
  }
}

async function choose(id) {
  chosenPass = id;
  try {
    const pass = await getJson(`/journal/pass/${id}`);
    draw('pass-chart', pass.samples);
  } catch (e) {
    $('pass-chart').textContent = `Pass ${id}: ${e.message}`;
  }
}

async function refreshLive() {
  if (livePass === null) return;
  try {
    const pass = await getJson(`/journal/pass/${livePass}`);
    draw('pass-live', pass.samples);
  } catch {
    // the next round tries again
  }
}

async function refreshList() {
  try {
    const data = await getJson('/journal/passes');
    const passes = data.passes || [];
    showList(passes);
    showHealth(data.health);
    const live = passes.find((p) => p.ended_ms === null);
    livePass = live ? live.id : null;
    $('pass-now').textContent = live
      ? `Tracking now for ${live.client}, since ${clock(live.started_ms)}.`
      : data.journal === 'off' ? 'The pass journal is off (zazod --journal off).'
                               : passes.length ? 'Not tracking.' : 'No pass yet.';
    $('pass-live').hidden = !live;
    if (live) refreshLive();
  } catch (e) {
    $('pass-now').textContent = `The pass journal cannot be read: ${e.message}`;
  }
}

export function startLogbook() {
  $('pass-live').hidden = true;
  $('pass-chart').hidden = true;
  refreshList();
  setInterval(refreshList, LIST_EVERY_MS);
  setInterval(refreshLive, LIVE_EVERY_MS);
  window.addEventListener('resize', () => {
    for (const [id, chart] of charts) {
      const width = Math.max(240, $(id).clientWidth);
      if (chart.width !== width) chart.setSize({ width, height: CHART_HEIGHT });
    }
  });
}
