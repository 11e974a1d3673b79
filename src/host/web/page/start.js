// The setup page of zazod: shows the driver's status and draws the dialogs
// that the driver's procedures run in the daemon. Every click, selection and
// keystroke goes to the daemon as a message; the page only ever shows what
// the daemon sends back, so what the procedures decide is what the user sees.
//
// This module starts the page; the others are its parts: socket.js (the
// connection), constants.js (the driver's numbers, as the daemon sends
// them), status.js with status_extras.js (what the driver reports),
// sim_controller.js (the
// simulated controller's buttons), dialogs.js with dialog_layout.js and
// dialog_controls.js (the driver's dialogs), dom.js (helpers).

import { $ } from './dom.js';
import { connect, send } from './socket.js';
import { setConstants } from './constants.js';
import { buildPictures, setLink, showError, showStatus } from './status.js';
import { bindController } from './sim_controller.js';
import { touchScreen } from './dialog_layout.js';
import { relayout, showFrames, updateDock } from './dialogs.js';
import { startLogbook } from './logbook.js';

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
$('restore-button').addEventListener('click', () => send({ type: 'restore' }));
$('take-over').addEventListener('click', () => send({ type: 'take_over' }));
setLink(false);
connect({ link: setLink, constants: setConstants, status: showStatus, dialogs: showFrames, error: showError });
startLogbook();
