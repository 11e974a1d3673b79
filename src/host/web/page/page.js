// The setup page of zazod: shows the driver's status and draws the dialogs
// that the driver's procedures run in the daemon. Every click, selection and
// keystroke goes to the daemon as a message; the page only ever shows what
// the daemon sends back, so what the procedures decide is what the user sees.
'use strict';

(() => {
  const token = new URLSearchParams(location.search).get('token');

  // Dialog units to pixels: MS Sans Serif 8 has base units of 6 x 13 pixels
  // at 96 dpi; one horizontal unit is a quarter of the base width, one
  // vertical unit an eighth of the base height. Each dialog is drawn at up to
  // 1.5 times that, less where the screen is narrower, so that it fits the
  // width. On touch screens the vertical scale grows until every control can
  // take a touch target of TOUCH_PX around its centre without reaching its
  // neighbours' (see touchZoom); the layout stays the template's.
  const MAX_ZOOM = 1.5;
  const MIN_ZOOM = 0.6;
  const BASE_X = 6;
  const BASE_Y = 13;
  const UNIT_X = BASE_X / 4;
  const UNIT_Y = BASE_Y / 8;
  const FONT_PX = (8 * 96) / 72;
  const LIST_HEIGHT = 12;  // dialog units of a closed drop-down list
  const TOUCH_PX = 46;  // 44 px and a little to spare for rounding
  const FRAME_MARGIN = 6;  // px between a frame and the desktop's edge
  const touchScreen = window.matchMedia('(pointer: coarse)');

  const $ = (id) => document.getElementById(id);
  const svgNS = 'http://www.w3.org/2000/svg';

  let socket = null;
  let retry = 500;
  let lastStatus = null;
  let errorTimer = 0;

  // ---------------------------------------------------------------- socket

  function send(message) {
    if (token) message.token = token;
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
  }

  function connect() {
    const query = token ? '?token=' + encodeURIComponent(token) : '';
    socket = new WebSocket(`ws://${location.host}/ws${query}`);
    socket.addEventListener('open', () => {
      retry = 500;
      setLink(true);
    });
    socket.addEventListener('message', (event) => {
      let message;
      try {
        message = JSON.parse(event.data);
      } catch {
        return;
      }
      if (message.type === 'status') showStatus(message);
      else if (message.type === 'dialogs') showFrames(message);
      else if (message.type === 'error') showError(message.reason);
    });
    socket.addEventListener('close', () => {
      setLink(false);
      showFrames({ frames: [] });
      setTimeout(connect, retry);
      retry = Math.min(retry * 2, 8000);
    });
  }

  function setLink(up) {
    const link = $('link');
    link.textContent = up ? 'connected' : 'disconnected';
    link.classList.toggle('off', !up);
    document.body.dataset.connected = up ? 'yes' : 'no';
    updateSetupButton();
  }

  function showError(reason) {
    const e = $('error');
    e.textContent = reason ? 'The daemon said: ' + reason : '';
    clearTimeout(errorTimer);
    errorTimer = setTimeout(() => (e.textContent = ''), 6000);
  }

  // ---------------------------------------------------------------- status

  function el(tag, attrs = {}, parent = null) {
    const isSvg = ['svg', 'circle', 'line', 'text', 'path', 'polygon', 'g'].includes(tag);
    const node = isSvg ? document.createElementNS(svgNS, tag) : document.createElement(tag);
    for (const [k, v] of Object.entries(attrs)) {
      if (k === 'class') node.setAttribute('class', v);
      else if (k === 'text') node.textContent = v;
      else node.setAttribute(k, v);
    }
    if (parent) parent.appendChild(node);
    return node;
  }

  const pictures = {};

  function buildPictures() {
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

  function showStatus(s) {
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
    if (r.status & 0x2000) flags.push('azimuth stalled');
    if (r.status & 0x1000) flags.push('elevation stalled');
    $('rotor-flags').textContent = flags.join(', ');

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
        [bandNames(slot.bands >> 8), bandNames(now.bands >> 8)],
        [bandNames(slot.bands & 0xff), bandNames(now.bands & 0xff)],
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
        'instead, chosen in the setup without its OK; the next OK saves it, a restart of zazod forgets it.'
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
    updateSetupButton();
  }

  function portName(port) {
    return port === 0 ? 'Port A' : port === 1 ? 'Port B' : `(${port})`;
  }
  // A name breaks between its words, never inside one ("FT-847").
  function words(text, parent) {
    text.split(' ').forEach((w, i) => {
      if (i) parent.appendChild(document.createTextNode(' '));
      el('span', { class: 'word', text: w }, parent);
    });
  }
  function bandNames(bits) {
    const names = [];
    ['144', '430', '1200', '2400'].forEach((n, i) => {
      if (bits & (1 << i)) names.push(n);
    });
    return names.length ? names.join(' ') + ' MHz' : '–';
  }
  function mhz(hz) {
    return `${(hz / 1e6).toFixed(6)} MHz`;
  }
  function modeName(mode) {
    const names = { 1: 'FM', 2: 'USB', 4: 'LSB', 8: 'CW', 0x1001: 'NFM', 0x1008: 'NCW' };
    return names[mode] || `mode ${mode}`;
  }

  function updateSetupButton() {
    const button = $('setup-button');
    const connected = document.body.dataset.connected === 'yes';
    const setup = lastStatus ? lastStatus.setup : 'closed';
    button.disabled = !connected || setup !== 'closed';
    $('setup-note').textContent =
      setup === 'elsewhere'
        ? 'The setup is open in another browser.'
        : setup === 'mine'
          ? 'The setup is open.'
          : 'Opens the driver\u2019s setup dialog.';
  }

  function bindController() {
    for (const row of document.querySelectorAll('.sim-axis')) {
      const axis = row.dataset.axis;
      for (const b of row.querySelectorAll('.hold')) {
        const direction = Number(b.dataset.direction);
        const release = () => {
          if (!b.classList.contains('held')) return;
          b.classList.remove('held');
          send({ type: 'sim_turn', axis, direction: 0 });
        };
        b.addEventListener('pointerdown', (e) => {
          b.setPointerCapture(e.pointerId);
          b.classList.add('held');
          send({ type: 'sim_turn', axis, direction });
        });
        b.addEventListener('pointerup', release);
        // A long press is a hold here, not a request for a menu.
        b.addEventListener('contextmenu', (e) => e.preventDefault());
        b.addEventListener('pointercancel', release);
        b.addEventListener('lostpointercapture', release);
        b.addEventListener('keydown', (e) => {
          if ((e.key === ' ' || e.key === 'Enter') && !e.repeat && !b.classList.contains('held')) {
            b.classList.add('held');
            send({ type: 'sim_turn', axis, direction });
          }
        });
        b.addEventListener('keyup', release);
        b.addEventListener('blur', release);
      }
      const name = axis === 'azimuth' ? 'Azimuth' : 'Elevation';
      for (const b of row.querySelectorAll('.hold')) b.setAttribute('aria-label', `${name} ${b.textContent.replace(/[◀▶▲▼]/g, '').trim()}`);
      for (const b of row.querySelectorAll('.trim')) {
        b.setAttribute('aria-label', `${name} output trim ${b.textContent}`);
        b.addEventListener('click', () => send({ type: 'sim_trim', axis, step: Number(b.dataset.step) }));
      }
    }
  }

  // --------------------------------------------------------------- dialogs

  const frames = new Map();  // handle -> frame (see buildFrame)
  const INTERACTIVE = new Set(['push', 'default', 'radio', 'check', 'edit', 'list']);
  const WIZARD = 4000;       // the calibration wizard's template
  const IDCANCEL = 2;

  // Text with '&' mnemonics: "A&zimuth" underlines the z; "&&" is an '&'.
  function setMnemonic(node, text) {
    node.textContent = '';
    let plain = '';
    for (let i = 0; i < text.length; i++) {
      if (text[i] === '&' && i + 1 < text.length) {
        if (text[i + 1] === '&') {
          plain += '&';
          i++;
          continue;
        }
        if (plain) node.appendChild(document.createTextNode(plain));
        plain = '';
        el('u', { text: text[i + 1] }, node);
        i++;
        continue;
      }
      plain += text[i];
    }
    if (plain) node.appendChild(document.createTextNode(plain));
  }
  function mnemonicOf(text) {
    const m = /&([^&])/.exec(text.replace(/&&/g, ''));
    return m ? m[1].toLowerCase() : '';
  }

  function glyph(kind) {
    const svg = el('svg', { class: `glyph ${kind}`, viewBox: '0 0 30 24', 'aria-hidden': 'true' });
    el('path', { d: kind === 'ok' ? 'M5 13 L12 20 L26 4' : 'M7 4 L23 20 M23 4 L7 20' }, svg);
    return svg;
  }

  // A control's box in dialog units; a closed drop-down list shows one line.
  const box = (c) => ({ x: c.x, y: c.y, w: c.cx, h: c.kind === 'list' ? Math.min(c.cy, LIST_HEIGHT) : c.cy });
  const overlaps = (a0, a1, b0, b1) => a0 < b1 && b0 < a1;

  // For each interactive control, the room (dialog units, each side) its
  // touch target may take: up to half the gap to the nearest interactive
  // neighbour in that direction, or to the edge of the dialog.
  function touchRoom(f) {
    const boxes = f.controls.filter((c) => INTERACTIVE.has(c.kind)).map((c) => [c, box(c)]);
    const room = new Map();
    for (const [c, b] of boxes) {
      let up = b.y;
      let down = f.cy - (b.y + b.h);
      let left = b.x;
      let right = f.cx - (b.x + b.w);
      for (const [o, ob] of boxes) {
        if (o === c) continue;
        if (overlaps(b.x, b.x + b.w, ob.x, ob.x + ob.w)) {
          if (ob.y + ob.h <= b.y) up = Math.min(up, (b.y - (ob.y + ob.h)) / 2);
          else if (ob.y >= b.y + b.h) down = Math.min(down, (ob.y - (b.y + b.h)) / 2);
        }
        if (overlaps(b.y, b.y + b.h, ob.y, ob.y + ob.h)) {
          if (ob.x + ob.w <= b.x) left = Math.min(left, (b.x - (ob.x + ob.w)) / 2);
          else if (ob.x >= b.x + b.w) right = Math.min(right, (ob.x - (b.x + b.w)) / 2);
        }
      }
      room.set(c.window, { x: Math.max(0, Math.min(left, right)), y: Math.max(0, Math.min(up, down)) });
    }
    return room;
  }

  // The scales a dialog is drawn at: it fits the desktop's width where it can,
  // and on touch screens stretches until every target can reach TOUCH_PX.
  function zoomFor(f, room) {
    const desktop = $('desktop');
    const width = desktop.clientWidth - 2 * FRAME_MARGIN - 8;  // less the frame's border
    let zx = Math.max(MIN_ZOOM, Math.min(MAX_ZOOM, width / (f.cx * UNIT_X)));
    let zy = zx;
    if (touchScreen.matches) {
      for (const c of f.controls) {
        const r = room.get(c.window);
        if (!r) continue;
        const b = box(c);
        zx = Math.max(zx, TOUCH_PX / (UNIT_X * (b.w + 2 * r.x)));
        zy = Math.max(zy, TOUCH_PX / (UNIT_Y * (b.h + 2 * r.y)));
      }
    }
    return { zx, zy };
  }

  function buildControl(frame, c, client) {
    const view = { c, kind: c.kind, node: null, label: null, text: null, revision: -1, entries: null };
    const command = (e) =>
      send({ type: 'command', dialog: frame.handle, id: c.id, ctrl: !!(e && e.ctrlKey) });
    let node;
    switch (c.kind) {
      case 'push':
      case 'default': {
        node = el('button', { type: 'button', class: `ctl button${c.kind === 'default' ? ' default' : ''}` });
        // The custom-control button draws the standard faces by id.
        const borland = c.class.toLowerCase() === 'borbtn';
        if (borland && (c.id === 1 || c.id === 2)) {
          node.appendChild(glyph(c.id === 1 ? 'ok' : 'cancel'));
          view.fixed = true;
        }
        view.label = el('span', { class: 'label' }, node);
        if (view.fixed) view.label.textContent = c.id === 1 ? 'OK' : 'Cancel';
        node.addEventListener('click', command);
        break;
      }
      case 'radio':
      case 'check':
        node = el('button', { type: 'button', class: `ctl choice ${c.kind}`, role: c.kind === 'radio' ? 'radio' : 'checkbox' });
        el('span', { class: 'mark', 'aria-hidden': 'true' }, node);
        view.label = el('span', { class: 'label' }, node);
        node.addEventListener('click', command);
        break;
      case 'group':
        node = el('div', { class: 'ctl group' });
        view.label = el('span', { class: 'legend' }, node);
        break;
      case 'panel':
        node = el('div', { class: 'ctl panel' });
        break;
      case 'edit':
        node = el('input', { type: 'text', class: 'ctl edit', spellcheck: 'false', autocomplete: 'off' });
        if (c.id !== null && c.id >= 4000) node.inputMode = 'numeric';
        node.addEventListener('input', () =>
          send({ type: 'text', dialog: frame.handle, id: c.id, text: node.value }));
        break;
      case 'list':
        node = el('select', { class: 'ctl list' });
        node.addEventListener('change', () => {
          // Until the daemon's answer shows this choice, older snapshots
          // must not undo it (two quick arrow presses send two changes).
          view.wanted = { index: node.selectedIndex, until: Date.now() + 1000 };
          send({ type: 'select', dialog: frame.handle, id: c.id, index: node.selectedIndex });
        });
        break;
      default: {
        const align = c.kind.replace('static_', '');
        node = el('div', { class: `ctl static ${align}` });
        // One-line labels sit in the middle of their box when the dialog is
        // stretched for touch; longer texts start at the top.
        if (c.cy <= 10) node.classList.add('line');
        view.label = el('span', { class: 'text' }, node);
      }
    }
    node.id = `w${frame.handle}-${c.window}`;
    if (c.id !== null) node.dataset.id = c.id;
    node.dataset.kind = c.kind;
    if (!c.tabstop && node.tabIndex >= 0 && c.kind !== 'edit' && c.kind !== 'list') node.tabIndex = -1;
    // Controls above labels: a touch target may reach over a label beside it.
    node.style.zIndex = c.kind === 'panel' || c.kind === 'group' ? 0 : INTERACTIVE.has(c.kind) ? 2 : 1;
    client.appendChild(node);
    view.node = node;
    return view;
  }

  // Screen-reader names from the template's geometry: an entry field or list
  // is named by the label to its left on its row (and the column heading
  // above it, where the dialog has one); a button or box is described by the
  // group frames around it and the label of its row.
  function labelControls(frame, f) {
    const statics = f.controls.filter((c) => c.kind.startsWith('static') && c.text.trim() && c.text !== '°');
    const groups = f.controls.filter((c) => c.kind === 'group');
    const id = (c) => `w${frame.handle}-${c.window}`;
    for (const c of f.controls) {
      if (!INTERACTIVE.has(c.kind)) continue;
      const b = box(c);
      const mid = b.y + b.h / 2;
      const row = statics
        .filter((s) => s.x + s.cx <= b.x + 1 && s.y <= mid && mid <= s.y + s.cy)
        .sort((p, q) => q.x + q.cx - (p.x + p.cx))[0];
      const heading = statics
        .filter((s) => s.y + s.cy <= b.y + 1 && overlaps(s.x, s.x + s.cx, b.x, b.x + b.w) && b.y - (s.y + s.cy) < 20)
        .sort((p, q) => q.y - p.y)[0];
      const around = groups.filter((g) => g.x <= b.x && g.y <= b.y && b.x + b.w <= g.x + g.cx && b.y + b.h <= g.y + g.cy);
      const node = frame.controls.get(c.window).node;
      if (c.kind === 'edit' || c.kind === 'list') {
        const parts = [row, heading].filter(Boolean).map(id);
        if (parts.length) node.setAttribute('aria-labelledby', parts.join(' '));
      } else {
        const parts = [...around, row].filter(Boolean).map(id);
        if (parts.length) node.setAttribute('aria-describedby', parts.join(' '));
      }
    }
  }

  function layoutFrame(frame) {
    const f = frame.f;
    if (frame.kind !== 'dialog') {
      frame.client.style.fontSize = `${FONT_PX * MAX_ZOOM}px`;
      return;
    }
    const room = touchRoom(f);
    const { zx, zy } = zoomFor(f, room);
    frame.zx = zx;
    frame.zy = zy;
    frame.client.style.width = `${f.cx * UNIT_X * zx}px`;
    frame.client.style.height = `${f.cy * UNIT_Y * zy}px`;
    for (const c of f.controls) {
      const view = frame.controls.get(c.window);
      const b = box(c);
      const rect = { x: b.x * UNIT_X * zx, y: b.y * UNIT_Y * zy, w: b.w * UNIT_X * zx, h: b.h * UNIT_Y * zy };
      // The touch target grows around the control into the room it has.
      const r = touchScreen.matches ? room.get(c.window) : null;
      const sx = r ? Math.min(Math.max(0, (TOUCH_PX - rect.w) / 2), r.x * UNIT_X * zx) : 0;
      const sy = r ? Math.min(Math.max(0, (TOUCH_PX - rect.h) / 2), r.y * UNIT_Y * zy) : 0;
      const node = view.node;
      if (c.kind === 'edit' || c.kind === 'list') {
        // Fields take their target as a transparent border of their own.
        node.style.borderWidth = sx || sy ? `${sy}px ${sx}px` : '';
        node.classList.toggle('slop', !!(sx || sy));
        Object.assign(node.style, {
          left: `${rect.x - sx}px`, top: `${rect.y - sy}px`,
          width: `${rect.w + 2 * sx}px`, height: `${rect.h + 2 * sy}px`,
        });
      } else {
        // The margin is measured from inside the control's own border.
        // (also while it is hidden, when it has no layout to ask).
        const border = getComputedStyle(node);
        node.style.setProperty('--slop-x', `${sx ? sx + parseFloat(border.borderLeftWidth) : 0}px`);
        node.style.setProperty('--slop-y', `${sy ? sy + parseFloat(border.borderTopWidth) : 0}px`);
        Object.assign(node.style, { left: `${rect.x}px`, top: `${rect.y}px`, width: `${rect.w}px`, height: `${rect.h}px` });
      }
    }
    fitText(frame);
  }

  // Fonts differ from the original's: where a label would be cut off, the
  // whole dialog's text shrinks a little until none is.
  function fitText(frame) {
    if (frame.kind !== 'dialog') return;
    const base = FONT_PX * frame.zx;
    const texts = [...frame.controls.values()].filter((v) => v.label && !v.node.classList.contains('hidden'));
    let scale = 1;
    for (let i = 0; i < 8; i++) {
      frame.client.style.fontSize = `${base * scale}px`;
      const cut = texts.some((v) => {
        if (v.kind.startsWith('static') && !v.node.classList.contains('line')) {
          return v.node.scrollWidth > v.node.clientWidth + 1 || v.node.scrollHeight > v.node.clientHeight + 1;
        }
        // A one-line label may overflow on either side (right-aligned ones to
        // the left), so compare where its text lies.
        // Buttons, boxes and group titles: the text must lie inside the box
        // (their scroll size counts the touch target around them).
        const t = v.label.getBoundingClientRect();
        const b = v.node.getBoundingClientRect();
        return t.left < b.left - 1 || t.right > b.right + 1 || t.top < b.top - 1 || t.bottom > b.bottom + 1;
      });
      if (!cut) break;
      scale *= 0.93;
    }
    frame.textScale = scale;
  }

  function updateControl(view, c) {
    let changed = false;
    const hidden = !c.visible;
    if (view.node.classList.contains('hidden') !== hidden) {
      view.node.classList.toggle('hidden', hidden);
      changed = true;
    }
    if (view.label && !view.fixed && view.text !== c.text) {
      setMnemonic(view.label, c.text);
      view.text = c.text;
      changed = true;
    }
    if (c.kind === 'radio' || c.kind === 'check') {
      view.node.classList.toggle('checked', c.check !== 0);
      view.node.setAttribute('aria-checked', c.check !== 0 ? 'true' : 'false');
    }
    if (c.kind === 'edit' && view.revision !== c.revision) {
      // Only a text the procedure set replaces what the user is typing.
      view.node.value = c.text;
      view.revision = c.revision;
    }
    if (c.kind === 'list') {
      const entries = JSON.stringify(c.entries);
      if (view.entries !== entries) {
        view.node.textContent = '';
        c.entries.forEach((t) => el('option', { text: t }, view.node));
        view.entries = entries;
      }
      const wanted = view.wanted && Date.now() < view.wanted.until ? view.wanted.index : null;
      if (wanted === c.selection || wanted === null) view.wanted = null;
      if (wanted === null && view.node.selectedIndex !== c.selection) view.node.selectedIndex = c.selection;
    }
    view.c = c;
    return changed;
  }

  function caption(frame, node, title) {
    const bar = el('div', { class: 'caption' }, node);
    const sys = el('button', { type: 'button', class: 'sysmenu', title: 'Close', 'aria-label': 'Close' }, bar);
    sys.addEventListener('click', () =>
      frame.kind === 'message_box'
        ? send({ type: 'message_box', box: frame.handle })
        : send({ type: 'close', dialog: frame.handle }));
    const t = el('span', { class: 'title', text: title, id: `title-${frame.handle}` }, bar);
    node.setAttribute('aria-labelledby', t.id);
    return t;
  }

  // The buttons of the radio group `view` belongs to: the run of radio
  // buttons around it in template order, each group starting at a tab stop.
  function radioGroup(frame, view) {
    const all = [...frame.controls.values()];
    const i = all.indexOf(view);
    let start = i;
    while (start > 0 && all[start].kind === 'radio' && !all[start].c.tabstop && all[start - 1].kind === 'radio') start--;
    let end = i;
    while (end + 1 < all.length && all[end + 1].kind === 'radio' && !all[end + 1].c.tabstop) end++;
    return all.slice(start, end + 1).filter((v) => !v.node.classList.contains('hidden'));
  }

  function onFrameKey(frame, e) {
    const f = frame.f;
    if (e.key === 'Escape') {
      e.preventDefault();
      send({ type: 'close', dialog: frame.handle });
      return;
    }
    // Enter presses the default button, unless the focus is on a push
    // button (which it presses) or in an open list.
    const pushButton = e.target.tagName === 'BUTTON' && !e.target.classList.contains('choice');
    if (e.key === 'Enter' && e.target.tagName !== 'SELECT' && !pushButton) {
      // As the dialog manager does: the default button, else OK.
      const def = f.controls.find((c) => c.kind === 'default' && c.visible) ||
        f.controls.find((c) => c.id === 1 && c.visible && INTERACTIVE.has(c.kind));
      if (def) {
        e.preventDefault();
        send({ type: 'command', dialog: frame.handle, id: def.id, ctrl: e.ctrlKey });
      }
      return;
    }
    const view = [...frame.controls.values()].find((v) => v.node === e.target);
    if (view && view.kind === 'radio' && ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'].includes(e.key)) {
      // Arrows move within a group of radio buttons, as in the original.
      const group = radioGroup(frame, view);
      const step = e.key === 'ArrowUp' || e.key === 'ArrowLeft' ? -1 : 1;
      const next = group[(group.indexOf(view) + step + group.length) % group.length];
      e.preventDefault();
      next.node.focus();
      return;
    }
    if (e.altKey && e.key.length === 1) {
      // Alt and a label's underlined letter: the control after that label.
      const views = [...frame.controls.values()];
      const k = e.key.toLowerCase();
      const i = views.findIndex((v) => v.text && mnemonicOf(v.text) === k && !v.node.classList.contains('hidden'));
      if (i < 0) return;
      e.preventDefault();
      const target = views[i].label && views[i].kind.startsWith('static')
        ? views.slice(i + 1).find((v) => INTERACTIVE.has(v.kind) && !v.node.classList.contains('hidden'))
        : views[i];
      if (!target) return;
      target.node.focus();
      if (target.node.tagName === 'BUTTON') target.node.click();
    }
  }

  function buildFrame(f) {
    const frame = { handle: f.handle, kind: f.type, f, controls: new Map(), node: null, title: null, client: null };
    const isBox = f.type !== 'dialog';
    const node = el('div', { class: isBox ? 'dlg msgbox' : 'dlg', role: isBox ? 'alertdialog' : 'dialog' });
    node.dataset.handle = f.handle;
    frame.node = node;
    frame.title = caption(frame, node, f.caption);
    const client = el('div', { class: 'client' }, node);
    frame.client = client;
    if (!isBox) {
      node.dataset.template = f.template;
      for (const c of f.controls) frame.controls.set(c.window, buildControl(frame, c, client));
      labelControls(frame, f);
      node.addEventListener('keydown', (e) => onFrameKey(frame, e));
    } else {
      node.dataset.messageBox = f.handle;
      const body = el('div', { class: 'body' }, client);
      if (f.style & 0x30) el('div', { class: 'icon', text: '!', 'aria-hidden': 'true' }, body);
      const text = el('div', { class: 'text', text: f.text, id: `text-${f.handle}` }, body);
      node.setAttribute('aria-describedby', text.id);
      const ok = el('button', { type: 'button', class: 'ctl button default' }, client);
      ok.appendChild(glyph('ok'));
      el('span', { class: 'label', text: 'OK' }, ok);
      ok.dataset.id = 1;
      ok.addEventListener('click', () => send({ type: 'message_box', box: frame.handle }));
      node.addEventListener('keydown', (e) => {
        if (e.key === 'Escape' || (e.key === 'Enter' && e.target !== ok)) {
          e.preventDefault();
          send({ type: 'message_box', box: frame.handle });
        }
      });
    }
    node.addEventListener('focusin', (e) => (frame.lastFocus = e.target));
    return frame;
  }

  // The way into the advanced calibration, which the wizard opens only for
  // a Cancel pressed with Ctrl held: a control beside the wizard that sends
  // exactly that, for screens without a Ctrl key.
  function buildAside(frame) {
    const aside = el('div', { class: 'frame-aside' });
    const b = el('button', { type: 'button', class: 'aside-button', id: 'type-points' }, aside);
    b.textContent = 'Cancel and type the points';
    const hint = el('p', { class: 'aside-hint', id: 'type-points-hint' }, aside);
    hint.textContent = 'Opens the advanced calibration, where the eight calibration points are typed in; ' +
      'the same as Ctrl+click on the wizard\u2019s Cancel.';
    b.setAttribute('aria-describedby', hint.id);
    b.addEventListener('click', () => send({ type: 'command', dialog: frame.handle, id: IDCANCEL, ctrl: true }));
    return aside;
  }

  function position(frame, desktop) {
    const f = frame.f;
    const owner = frames.get(f.owner);
    const w = frame.node.offsetWidth;
    const h = frame.node.offsetHeight;
    const room = desktop.clientWidth;
    let left;
    let top;
    if (owner) {
      const o = owner.node;
      if (f.type === 'dialog') {
        left = o.offsetLeft + f.x * UNIT_X * owner.zx;
        top = o.offsetTop + f.y * UNIT_Y * owner.zy;
      } else {
        left = o.offsetLeft + (o.offsetWidth - w) / 2;
        top = o.offsetTop + Math.min(o.offsetHeight - h, 60);
      }
    } else {
      left = (room - w) / 2;
      top = Math.min(f.type === 'dialog' ? f.y * UNIT_Y + 20 : 40,
                     Math.max(FRAME_MARGIN, (desktop.clientHeight - h) / 2));
    }
    // Inside the desktop's width wherever the frame fits in it; a wider one
    // starts at the left and the desktop scrolls.
    left = Math.max(FRAME_MARGIN, Math.min(left, room - w - FRAME_MARGIN));
    top = Math.max(FRAME_MARGIN, top);
    frame.node.style.left = `${left}px`;
    frame.node.style.top = `${top}px`;
    if (frame.aside) {
      frame.aside.style.left = `${left}px`;
      frame.aside.style.top = `${top + h + FRAME_MARGIN}px`;
      frame.aside.style.width = `${Math.min(w, room - 2 * FRAME_MARGIN)}px`;
    }
  }

  function relayout() {
    const desktop = $('desktop');
    if (desktop.hidden) return;
    for (const frame of frames.values()) {
      layoutFrame(frame);
      position(frame, desktop);
    }
  }

  function showFrames(message) {
    const desktop = $('desktop');
    const modalBefore = document.body.classList.contains('modal');
    const list = message.frames || [];
    const live = new Set(list.map((f) => f.handle));
    let removed = false;
    for (const [handle, frame] of frames) {
      if (!live.has(handle)) {
        frame.node.remove();
        if (frame.aside) frame.aside.remove();
        frames.delete(handle);
        removed = true;
      }
    }
    desktop.hidden = list.length === 0;
    setModal(list.length !== 0);
    if (modalBefore !== (list.length !== 0)) updateDock();
    let added = null;
    list.forEach((f, i) => {
      let frame = frames.get(f.handle);
      const top = i === list.length - 1;
      if (!frame) {
        frame = buildFrame(f);
        frames.set(f.handle, frame);
        desktop.appendChild(frame.node);
        if (f.type === 'dialog' && f.template === WIZARD) {
          frame.aside = buildAside(frame);
          desktop.appendChild(frame.aside);
        }
        for (const c of f.controls || []) updateControl(frame.controls.get(c.window), c);
        layoutFrame(frame);
        position(frame, desktop);
        added = frame;
      } else if (f.type === 'dialog') {
        frame.f = f;
        let changed = false;
        for (const c of f.controls) {
          const view = frame.controls.get(c.window);
          if (view && updateControl(view, c)) changed = true;
        }
        if (changed) fitText(frame);
      }
      if (frame.title.textContent !== f.caption) frame.title.textContent = f.caption;
      frame.node.inert = !top;
      frame.node.style.zIndex = String(2 * i + 1);
      if (frame.aside) {
        frame.aside.hidden = !top;
        frame.aside.style.zIndex = String(2 * i + 2);
      }
    });
    if (added) {
      const first = added.node.querySelector(
        '.client .ctl:not(.hidden):not([tabindex="-1"]):is(input, select, button), .client button');
      if (first) first.focus();
    } else if (removed && list.length) {
      // Back in the owner: focus returns where it was, as in the original.
      const top = frames.get(list[list.length - 1].handle);
      const back = top.lastFocus && top.node.contains(top.lastFocus) ? top.lastFocus : null;
      if (back && document.activeElement !== back) back.focus();
    }
  }

  // While dialogs are open the rest of the page is out of reach, except the
  // simulated controller: the wizard needs it to turn the rotor.
  function setModal(on) {
    document.body.classList.toggle('modal', on);
    for (const n of document.querySelectorAll('body > header, main > section:not(#controller)')) n.inert = on;
  }

  // The controller docks beside the dialogs on wide screens and below them
  // on narrow ones; the desktop the dialogs live on leaves its room free, so
  // it never covers a dialog's control.
  const dockBeside = window.matchMedia('(min-width: 1100px)');
  function updateDock() {
    const sim = $('controller');
    const docked = document.body.classList.contains('modal') && !sim.hidden;
    const style = document.body.style;
    style.setProperty('--dock-right', docked && dockBeside.matches ? `${sim.offsetWidth}px` : '0px');
    style.setProperty('--dock-bottom', docked && !dockBeside.matches ? `${sim.offsetHeight}px` : '0px');
  }

  // ------------------------------------------------------------------ start

  buildPictures();
  bindController();
  new ResizeObserver(() => {
    updateDock();
    relayout();
  }).observe($('controller'));
  window.addEventListener('resize', () => {
    updateDock();
    relayout();
  });
  touchScreen.addEventListener('change', relayout);
  $('setup-button').addEventListener('click', () => send({ type: 'setup' }));
  setLink(false);
  connect();
})();
