// Where a dialog and its controls go on the screen: dialog units to pixels,
// the zoom that fits the screen and the touch targets, and the text's fit.

import { $ } from './dom.js';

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
export const UNIT_X = BASE_X / 4;
export const UNIT_Y = BASE_Y / 8;
const FONT_PX = (8 * 96) / 72;
// No dialog text is smaller, whatever the screen: where the template's
// boxes are too small for it at that size, labels wrap (see fitText).
export const MIN_TEXT_PX = 12;
const LIST_HEIGHT = 12;  // dialog units of a closed drop-down list
const TOUCH_PX = 46;  // 44 px and a little to spare for rounding
export const FRAME_MARGIN = 6;  // px between a frame and the desktop's edge
export const touchScreen = window.matchMedia('(pointer: coarse)');

// The kinds of control that take the focus and input.
export const INTERACTIVE = new Set(['push', 'default', 'radio', 'check', 'edit', 'list']);

// A control's box in dialog units; a closed drop-down list shows one line.
export const box = (c) => ({ x: c.x, y: c.y, w: c.cx, h: c.kind === 'list' ? Math.min(c.cy, LIST_HEIGHT) : c.cy });
export const overlaps = (a0, a1, b0, b1) => a0 < b1 && b0 < a1;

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
  const fit = Math.max(MIN_ZOOM, Math.min(MAX_ZOOM, width / (f.cx * UNIT_X)));
  let zx = fit;
  let zy = zx;
  if (touchScreen.matches) {
    for (const c of f.controls) {
      const r = room.get(c.window);
      if (!r) continue;
      const b = box(c);
      zx = Math.max(zx, TOUCH_PX / (UNIT_X * (b.w + 2 * r.x)));
      zy = Math.max(zy, TOUCH_PX / (UNIT_Y * (b.h + 2 * r.y)));
    }
    // Never wider than the screen for a target's spare pixels: a dialog
    // that fits the width keeps fitting it (the widest stretch asked for by
    // a field at the dialog's edge is a few pixels over 44).
    zx = Math.min(zx, Math.max(fit, width / (f.cx * UNIT_X)));
  }
  return { zx, zy };
}

export function layoutFrame(frame) {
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
      node.classList.remove('wrapped');  // fitText decides again
      const border = getComputedStyle(node);
      node.style.setProperty('--slop-x', `${sx ? sx + parseFloat(border.borderLeftWidth) : 0}px`);
      node.style.setProperty('--slop-y', `${sy ? sy + parseFloat(border.borderTopWidth) : 0}px`);
      Object.assign(node.style, { left: `${rect.x}px`, top: `${rect.y}px`, width: `${rect.w}px`, height: `${rect.h}px` });
    }
  }
  fitText(frame);
}

// Fonts differ from the original's: where a label would be cut off, the
// whole dialog's text shrinks a little until none is, down to MIN_TEXT_PX;
// a one-line label still cut off there takes two lines, centred on its row.
export function fitText(frame) {
  if (frame.kind !== 'dialog') return;
  const base = Math.max(MIN_TEXT_PX, FONT_PX * frame.zx);
  const texts = [...frame.controls.values()].filter((v) => v.label && !v.node.classList.contains('hidden'));
  const isCut = (v) => {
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
  };
  for (const v of texts) unwrap(v);
  let scale = 1;
  for (let i = 0; i < 8; i++) {
    frame.client.style.fontSize = `${base * scale}px`;
    if (!texts.some(isCut)) break;
    if (base * scale * 0.93 < MIN_TEXT_PX) {
      scale = MIN_TEXT_PX / base;
      frame.client.style.fontSize = `${MIN_TEXT_PX}px`;
      for (const v of texts) {
        if (!v.node.classList.contains('line') || !isCut(v)) continue;
        wrap(v);
        // One word that is still too wide ("Azimuth:" in the wizard's
        // readout box) is drawn a little narrower, never smaller.
        if (isCut(v)) squeeze(v);
      }
      break;
    }
    scale *= 0.93;
  }
  frame.textScale = scale;
}

// A one-line label on two lines: as wide as its box, as tall as its text,
// centred where the box was (the rows of a stretched dialog have the room).
function wrap(v) {
  const n = v.node;
  const top = parseFloat(n.style.top);
  const height = parseFloat(n.style.height);
  n.classList.add('wrapped');
  const needed = Math.max(height, v.label.getBoundingClientRect().height + 2);
  n.dataset.boxTop = String(top);
  n.dataset.boxHeight = String(height);
  n.style.top = `${top - (needed - height) / 2}px`;
  n.style.height = `${needed}px`;
}

function squeeze(v) {
  const room = v.node.clientWidth;
  const width = v.label.scrollWidth;
  if (width <= room) return;
  const align = v.node.classList.contains('right') ? 'right' : v.node.classList.contains('center') ? 'center' : 'left';
  v.label.style.display = 'inline-block';
  v.label.style.transformOrigin = align;
  v.label.style.transform = `scaleX(${Math.max(0.72, (room - 1) / width)})`;
}

function unwrap(v) {
  v.label.style.transform = '';
  const n = v.node;
  if (!n.classList.contains('wrapped')) return;
  n.classList.remove('wrapped');
  n.style.top = `${n.dataset.boxTop}px`;
  n.style.height = `${n.dataset.boxHeight}px`;
}
