// The setup page of zazod: shows the driver's status and draws the dialogs
// that the driver's procedures run in the daemon. Every click, selection and
// keystroke goes to the daemon as a message; the page only ever shows what
// the daemon sends back, so what the procedures decide is what the user sees.
'use strict';

(() => {
  const token = new URLSearchParams(location.search).get('token');

  // Dialog units to pixels: MS Sans Serif 8 has base units of 6 x 13 pixels
  // at 96 dpi; one horizontal unit is a quarter of the base width, one
  // vertical unit an eighth of the base height. The page draws at 1.5 times.
  const ZOOM = 1.5;
  const BASE_X = 6;
  const BASE_Y = 13;
  const dx = (v) => (v * BASE_X * ZOOM) / 4;
  const dy = (v) => (v * BASE_Y * ZOOM) / 8;
  const FONT_PX = ((8 * 96) / 72) * ZOOM;
  const LIST_HEIGHT = 12;  // dialog units of a closed drop-down list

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
    $('name').textContent = s.name;
    $('description').textContent = s.description;
    document.title = `${s.name}: ${s.description}`;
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
    s.slots.forEach((slot, i) => {
      const tr = el('tr', {}, body);
      el('td', { text: String(i + 1) }, tr);
      el('td', { text: slot.name }, tr);
      el('td', { text: slot.port === 0 ? 'Port A' : slot.port === 1 ? 'Port B' : `(${slot.port})` }, tr);
      el('td', { text: bandNames(slot.bands >> 8) }, tr);
      el('td', { text: bandNames(slot.bands & 0xff) }, tr);
    });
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
      for (const b of row.querySelectorAll('.trim')) {
        b.addEventListener('click', () => send({ type: 'sim_trim', axis, step: Number(b.dataset.step) }));
      }
    }
  }

  // --------------------------------------------------------------- dialogs

  const frames = new Map();  // handle -> { node, kind, controls: Map(window -> view) }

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

  function glyph(kind) {
    const svg = el('svg', { class: `glyph ${kind}`, viewBox: '0 0 30 24', 'aria-hidden': 'true' });
    el('path', { d: kind === 'ok' ? 'M5 13 L12 20 L26 4' : 'M7 4 L23 20 M23 4 L7 20' }, svg);
    return svg;
  }

  function place(node, c) {
    node.style.left = `${dx(c.x)}px`;
    node.style.top = `${dy(c.y)}px`;
    node.style.width = `${dx(c.cx)}px`;
    node.style.height = `${dy(c.kind === 'list' ? Math.min(c.cy, LIST_HEIGHT) : c.cy)}px`;
  }

  function buildControl(frame, c, client) {
    const view = { kind: c.kind, node: null, label: null, text: null, revision: -1, entries: null };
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
        el('span', { class: 'mark' }, node);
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
        node.addEventListener('input', () =>
          send({ type: 'text', dialog: frame.handle, id: c.id, text: node.value }));
        break;
      case 'list':
        node = el('select', { class: 'ctl list' });
        node.addEventListener('change', () =>
          send({ type: 'select', dialog: frame.handle, id: c.id, index: node.selectedIndex }));
        break;
      default: {
        const align = c.kind.replace('static_', '');
        node = el('div', { class: `ctl static ${align}` });
        view.label = node;
      }
    }
    if (c.id !== null) node.dataset.id = c.id;
    node.dataset.kind = c.kind;
    if (!c.tabstop && node.tabIndex >= 0 && c.kind !== 'edit' && c.kind !== 'list') node.tabIndex = -1;
    node.style.zIndex = c.kind === 'panel' || c.kind === 'group' ? 0 : 1;
    place(node, c);
    client.appendChild(node);
    view.node = node;
    return view;
  }

  function updateControl(view, c) {
    view.node.classList.toggle('hidden', !c.visible);
    if (view.label && !view.fixed && view.text !== c.text) {
      setMnemonic(view.label, c.text);
      view.text = c.text;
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
      if (view.node.selectedIndex !== c.selection) view.node.selectedIndex = c.selection;
    }
  }

  function caption(frame, node, title) {
    const bar = el('div', { class: 'caption' }, node);
    const sys = el('button', { type: 'button', class: 'sysmenu', title: 'Close', 'aria-label': 'Close' }, bar);
    sys.addEventListener('click', () =>
      frame.kind === 'message_box'
        ? send({ type: 'message_box', box: frame.handle })
        : send({ type: 'close', dialog: frame.handle }));
    return el('span', { class: 'title', text: title }, bar);
  }

  function buildFrame(f) {
    const frame = { handle: f.handle, kind: f.type, controls: new Map(), node: null, title: null };
    const node = el('div', { class: f.type === 'dialog' ? 'dlg' : 'dlg msgbox', role: 'dialog', 'aria-modal': 'true' });
    node.dataset.handle = f.handle;
    frame.title = caption(frame, node, f.caption);
    if (f.type === 'dialog') {
      node.dataset.template = f.template;
      const client = el('div', { class: 'client' }, node);
      client.style.width = `${dx(f.cx)}px`;
      client.style.height = `${dy(f.cy)}px`;
      client.style.fontSize = `${FONT_PX}px`;
      for (const c of f.controls) frame.controls.set(c.window, buildControl(frame, c, client));
      node.addEventListener('keydown', (e) => {
        if (e.key === 'Escape') {
          e.preventDefault();
          send({ type: 'close', dialog: frame.handle });
        } else if (e.key === 'Enter' && e.target.tagName !== 'SELECT' && e.target.tagName !== 'BUTTON') {
          const def = f.controls.find((c) => c.kind === 'default');
          if (def) {
            e.preventDefault();
            send({ type: 'command', dialog: frame.handle, id: def.id, ctrl: e.ctrlKey });
          }
        }
      });
    } else {
      node.dataset.messageBox = f.handle;
      const client = el('div', { class: 'client' }, node);
      client.style.fontSize = `${FONT_PX}px`;
      const body = el('div', { class: 'body' }, client);
      if (f.style & 0x30) el('div', { class: 'icon', text: '!', 'aria-hidden': 'true' }, body);
      el('div', { class: 'text', text: f.text }, body);
      const ok = el('button', { type: 'button', class: 'ctl button default' }, client);
      ok.appendChild(glyph('ok'));
      el('span', { class: 'label', text: 'OK' }, ok);
      ok.dataset.id = 1;
      ok.addEventListener('click', () => send({ type: 'message_box', box: frame.handle }));
    }
    frame.node = node;
    return frame;
  }

  function position(frame, f, desktop) {
    const owner = frames.get(f.owner);
    const w = frame.node.offsetWidth;
    const h = frame.node.offsetHeight;
    let left;
    let top;
    if (owner) {
      const o = owner.node;
      if (f.type === 'dialog') {
        left = o.offsetLeft + dx(f.x);
        top = o.offsetTop + dy(f.y);
      } else {
        left = o.offsetLeft + (o.offsetWidth - w) / 2;
        top = o.offsetTop + (o.offsetHeight - h) / 2;
      }
    } else {
      left = (desktop.clientWidth - w) / 2;
      top = Math.min(dy(f.y) + 20, Math.max(20, (desktop.clientHeight - h) / 2));
    }
    frame.node.style.left = `${Math.max(4, left)}px`;
    frame.node.style.top = `${Math.max(4, top)}px`;
  }

  function showFrames(message) {
    const desktop = $('desktop');
    const list = message.frames || [];
    const live = new Set(list.map((f) => f.handle));
    for (const [handle, frame] of frames) {
      if (!live.has(handle)) {
        frame.node.remove();
        frames.delete(handle);
      }
    }
    let added = null;
    list.forEach((f, i) => {
      let frame = frames.get(f.handle);
      if (!frame) {
        frame = buildFrame(f);
        frames.set(f.handle, frame);
        desktop.appendChild(frame.node);
        desktop.hidden = false;
        position(frame, f, desktop);
        added = frame;
      }
      if (frame.title.textContent !== f.caption) frame.title.textContent = f.caption;
      if (f.type === 'dialog') {
        for (const c of f.controls) {
          const view = frame.controls.get(c.window);
          if (view) updateControl(view, c);
        }
      }
      frame.node.inert = i !== list.length - 1;
      frame.node.style.zIndex = String(i + 1);
    });
    desktop.hidden = list.length === 0;
    document.body.classList.toggle('modal', list.length !== 0);
    if (added) {
      const first = added.node.querySelector(
        '.client .ctl:not(.hidden):not([tabindex="-1"]):is(input, select, button), .client button');
      if (first) first.focus();
    }
  }

  // ------------------------------------------------------------------ start

  buildPictures();
  bindController();
  $('setup-button').addEventListener('click', () => send({ type: 'setup' }));
  setLink(false);
  connect();
})();
