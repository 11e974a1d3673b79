// The parts of the status that say where the running driver and the file
// part ("Running, not saved", and beside the calibration), and the last
// request each hamlib server refused, shown where it belongs: the rotor's
// under the antenna, the radios' under the radios.

import { $, el } from './dom.js';

export function renderUnsaved(unsaved) {
  const rows = $('unsaved-rows');
  rows.textContent = '';
  for (const u of unsaved) {
    const tr = el('tr', {}, rows);
    el('td', { text: u.setting }, tr);
    el('td', { text: u.running }, tr);
    el('td', { text: u.saved }, tr);
  }
  $('unsaved').hidden = unsaved.length === 0;
  const calibration = unsaved.filter((u) => u.area === 'calibration');
  const note = $('calibration-unsaved');
  note.hidden = calibration.length === 0;
  note.textContent = calibration.length === 0 ? '' :
    'The rotor converts with a calibration zlmdrv.ini does not hold, so these readings may be off: ' +
    calibration.map((u) => `${u.setting} ${u.running} (saved: ${u.saved})`).join('; ') +
    '. The wizard\u2019s last step or the advanced calibration\u2019s OK saves it; ' +
    '\u201cRestore the saved settings\u201d goes back to the file.';
}

// The radios' servers are rigctld and, when zazod serves the transmitter
// on a port of its own, its rigctld too: one line each.
export function renderRefusals(refusals) {
  const show = (id, servers) => {
    const node = $(id);
    const lines = refusals.filter((x) => servers(x.server)).map((r) =>
      `Refused at ${r.time}: \u2018${r.request}\u2019 from ${r.server} client ${r.client} (RPRT ${r.code})` +
      (r.reason ? `: ${r.reason}.` : '.'));
    node.hidden = lines.length === 0;
    node.textContent = lines.join('\n');
  };
  show('rotor-refusal', (s) => s === 'rotctld');
  show('radio-refusal', (s) => s.startsWith('rigctld'));
}
