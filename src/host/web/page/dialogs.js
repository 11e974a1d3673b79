// The dialogs and message boxes the driver has open, drawn on the page's
// desktop from the daemon's snapshots: one frame per window, stacked as the
// driver opened them, the top one live and the rest out of reach.

import { $, el } from './dom.js';
import { send } from './socket.js';
import { UNIT_X, UNIT_Y, FRAME_MARGIN, layoutFrame, fitText } from './dialog_layout.js';
import { buildControl, labelControls, updateControl, caption, glyph, onFrameKey } from './dialog_controls.js';
import { constants } from './constants.js';

const frames = new Map();  // handle -> frame (see buildFrame)
const isWizard = (f) => f.type === 'dialog' && f.template === constants.wizard_template;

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
    if (f.warning) el('div', { class: 'icon', text: '!', 'aria-hidden': 'true' }, body);
    const text = el('div', { class: 'text', text: f.text, id: `text-${f.handle}` }, body);
    node.setAttribute('aria-describedby', text.id);
    const ok = el('button', { type: 'button', class: 'ctl button default' }, client);
    ok.appendChild(glyph('ok'));
    el('span', { class: 'label', text: 'OK' }, ok);
    ok.dataset.id = constants.ok_id;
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
  hint.textContent = 'Opens the advanced calibration to type the eight points in; ' +
    'the same as Ctrl+click on the wizard\u2019s Cancel.';
  b.setAttribute('aria-describedby', hint.id);
  b.addEventListener('click', () => send({ type: 'command', dialog: frame.handle, id: constants.cancel_id, ctrl: true }));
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
  // starts at the left and the desktop scrolls. Likewise in height, with
  // the control beside it: a frame that fits the desktop's visible height is
  // wholly in view where it opens, so none of its buttons waits below.
  const below = frame.aside ? frame.aside.offsetHeight + FRAME_MARGIN : 0;
  left = Math.max(FRAME_MARGIN, Math.min(left, room - w - FRAME_MARGIN));
  top = Math.max(FRAME_MARGIN, Math.min(top, desktop.clientHeight - h - below - FRAME_MARGIN));
  frame.node.style.left = `${left}px`;
  frame.node.style.top = `${top}px`;
  if (frame.aside) {
    frame.aside.style.left = `${left}px`;
    frame.aside.style.top = `${top + h + FRAME_MARGIN}px`;
    frame.aside.style.width = `${Math.min(w, room - 2 * FRAME_MARGIN)}px`;
  }
}

export function relayout() {
  const desktop = $('desktop');
  if (desktop.hidden) return;
  let top = null;
  for (const frame of frames.values()) {
    layoutFrame(frame);
    position(frame, desktop);
    top = frame;
  }
  if (top) bringIntoView(top, desktop);
}

export function showFrames(message) {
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
  const wizardBefore = wizardShown;
  wizardShown = list.some(isWizard);
  let added = null;
  // The dock's room is known before new frames are placed.
  if (modalBefore !== (list.length !== 0) || wizardBefore !== wizardShown) updateDock();
  list.forEach((f, i) => {
    let frame = frames.get(f.handle);
    const top = i === list.length - 1;
    if (!frame) {
      frame = buildFrame(f);
      frames.set(f.handle, frame);
      desktop.appendChild(frame.node);
      if (isWizard(f)) {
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
    bringIntoView(added, desktop);
    const first = added.node.querySelector(
      '.client .ctl:not(.hidden):not([tabindex="-1"]):is(input, select, button), .client button');
    // The focus must not scroll a tall dialog's caption out of view.
    if (first) first.focus({ preventScroll: true });
  } else if (removed && list.length) {
    // Back in the owner: focus returns where it was, as in the original.
    const top = frames.get(list[list.length - 1].handle);
    const back = top.lastFocus && top.node.contains(top.lastFocus) ? top.lastFocus : null;
    if (back && document.activeElement !== back) back.focus();
  }
}

// A frame that opens shows its caption, and all of it where it fits: the
// desktop scrolls no further than that.
function bringIntoView(frame, desktop) {
  const top = frame.node.offsetTop - FRAME_MARGIN;
  const bottom = frame.node.offsetTop + frame.node.offsetHeight +
    (frame.aside ? frame.aside.offsetHeight + FRAME_MARGIN : 0) + FRAME_MARGIN;
  if (bottom - top <= desktop.clientHeight && bottom > desktop.scrollTop + desktop.clientHeight) {
    desktop.scrollTop = bottom - desktop.clientHeight;
  }
  if (top < desktop.scrollTop) desktop.scrollTop = top;
}

// While dialogs are open the rest of the page is out of reach, except the
// simulated controller while it is docked: the wizard needs it to turn
// the rotor.
function setModal(on) {
  document.body.classList.toggle('modal', on);
  for (const n of document.querySelectorAll('body > header, main > section:not(#controller)')) n.inert = on;
}

// The controller docks beside the dialogs on wide screens; on narrow ones
// it docks below them while the calibration wizard, which needs it, is
// open, and otherwise leaves the whole height to the dialogs. The desktop
// the dialogs live on leaves the dock's room free, so it never covers a
// dialog's control.
const dockBeside = window.matchMedia('(min-width: 1100px)');

let wizardShown = false;  // the wizard is among the open frames

export function updateDock() {
  const sim = $('controller');
  const modal = document.body.classList.contains('modal');
  const docked = modal && !sim.hidden && (dockBeside.matches || wizardShown);
  document.body.classList.toggle('docked', docked);
  sim.inert = modal && !docked;
  const style = document.body.style;
  style.setProperty('--dock-right', docked && dockBeside.matches ? `${sim.offsetWidth}px` : '0px');
  style.setProperty('--dock-bottom', docked && !dockBeside.matches ? `${sim.offsetHeight}px` : '0px');
}
