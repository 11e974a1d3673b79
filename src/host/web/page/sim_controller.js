// The simulated controller's manual buttons: turning while held (pointer or
// keyboard) and the output trim.

import { send } from './socket.js';

export function bindController() {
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
