// The driver's numbers the page reads its other messages with (the rotor's
// stall bits, the wizard's template, the OK and Cancel ids, the names of
// ports, bands and modes), as the daemon sends them first on every socket:
// the page keeps no copy of its own that could drift from the driver's.

export const constants = {
  stall_azimuth: 0, stall_elevation: 0, wizard_template: null, ok_id: null, cancel_id: null,
  port_names: [], bands: [], modes: {}, shared_row_names: {},
};

export function setConstants(message) {
  for (const key of Object.keys(constants)) {
    if (message[key] !== undefined) constants[key] = message[key];
  }
}
