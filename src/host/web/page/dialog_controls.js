// One dialog's controls: building each from its template entry, updating
// it from the daemon's snapshot, screen-reader names from the layout, and
// the keyboard as the original dialog manager handles it.

import { el } from './dom.js';
import { send } from './socket.js';
import { INTERACTIVE, box, overlaps } from './dialog_layout.js';
import { constants } from './constants.js';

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

export function glyph(kind) {
  const svg = el('svg', { class: `glyph ${kind}`, viewBox: '0 0 30 24', 'aria-hidden': 'true' });
  el('path', { d: kind === 'ok' ? 'M5 13 L12 20 L26 4' : 'M7 4 L23 20 M23 4 L7 20' }, svg);
  return svg;
}

export function buildControl(frame, c, client) {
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
      const ok = c.id === constants.ok_id;
      if (borland && (ok || c.id === constants.cancel_id)) {
        node.appendChild(glyph(ok ? 'ok' : 'cancel'));
        view.fixed = true;
      }
      view.label = el('span', { class: 'label' }, node);
      if (view.fixed) view.label.textContent = ok ? 'OK' : 'Cancel';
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
      if (c.numeric) node.inputMode = 'numeric';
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

// Screen-reader names from the template's geometry, as a sighted user
// reads the dialog:
// - an entry field or list is named by its row's label (a static ending in
//   ':' to its left, in the same panel or group) and the column heading
//   above it in that panel, where the dialog has one (a static without ':');
// - a field that shares its row's label with a field before it has no label
//   of its own: it is named by the row and what it holds (the daemon's
//   constants.shared_row_names);
// - a push button is named by its row and its own text ("Radio 1 Bands");
// - a radio button or box by the group frames around it and its own text
//   ("Port A Baud Rate 300", "Transmit 144Mhz").
// What the names must be is the browser test's table of expected names.
const plain = (t) => t.replace(/&&/g, '\u0000').replace(/&/g, '').replace(/\u0000/g, '&').trim();
const rowName = (s) => plain(s.text).replace(/:$/, '');

export function labelControls(frame, f) {
  const statics = f.controls.filter((c) => c.kind.startsWith('static') && c.text.trim() && c.text !== '°');
  const containers = f.controls.filter((c) => c.kind === 'group' || c.kind === 'panel');
  const inside = (o, b) => o.x <= b.x && o.y <= b.y && b.x + b.w <= o.x + o.cx && b.y + b.h <= o.y + o.cy;
  // The innermost panel or group around a box, or null.
  const around = (b) => containers.filter((o) => inside(o, b)).sort((p, q) => p.cx * p.cy - q.cx * q.cy)[0] || null;
  const id = (c) => `w${frame.handle}-${c.window}`;
  const interactive = f.controls.filter((c) => INTERACTIVE.has(c.kind));
  for (const c of interactive) {
    const b = box(c);
    const mid = b.y + b.h / 2;
    const home = around(b);
    const row = statics
      .filter((s) => plain(s.text).endsWith(':') && s.x + s.cx <= b.x + 1 && s.y <= mid && mid <= s.y + s.cy &&
                     around(box(s)) === home)
      .sort((p, q) => q.x + q.cx - (p.x + p.cx))[0];
    const heading = statics
      .filter((s) => !s.text.includes(':') && s.y + s.cy <= b.y + 1 && overlaps(s.x, s.x + s.cx, b.x, b.x + b.w) &&
                     around(box(s)) === home)
      .sort((p, q) => q.y - p.y)[0];
    const groups = f.controls
      .filter((g) => g.kind === 'group' && g.text.trim() && inside(g, b))
      .sort((p, q) => q.cx * q.cy - p.cx * p.cy);
    // Another field between the row's label and this one: the label is that field's.
    const shared = row && interactive.some((o) => o !== c && o.x < b.x && o.x >= row.x + row.cx - 1 &&
                                                  overlaps(o.y, o.y + box(o).h, b.y, b.y + b.h));
    const node = frame.controls.get(c.window).node;
    if (c.kind === 'edit' || c.kind === 'list') {
      const holds = (constants.shared_row_names[f.template] || {})[c.id];
      if (shared && holds) {
        node.setAttribute('aria-label', `${rowName(row)} ${holds}`);
        continue;
      }
      const parts = [row, heading].filter(Boolean).map(id);
      if (parts.length) node.setAttribute('aria-labelledby', parts.join(' '));
    } else if (c.kind === 'radio' || c.kind === 'check') {
      if (groups.length) node.setAttribute('aria-label', [...groups.map((g) => plain(g.text)), plain(c.text)].join(' '));
    } else if (row && plain(c.text)) {
      node.setAttribute('aria-label', `${rowName(row)} ${plain(c.text)}`);
    }
  }
}

export function updateControl(view, c) {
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

export function caption(frame, node, title) {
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

export function onFrameKey(frame, e) {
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
      f.controls.find((c) => c.id === constants.ok_id && c.visible && INTERACTIVE.has(c.kind));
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
