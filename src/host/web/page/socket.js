// The page's one WebSocket to zazod: sends the page's messages (with the
// token when the page was opened with one) and reconnects with a growing
// delay when the connection drops.

const token = new URLSearchParams(location.search).get('token');
let socket = null;
let retry = 500;

export function send(message) {
  if (token) message.token = token;
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
}

// Opens the socket, and again after each close. `on` gets the events:
// link(up) when the socket opens or closes, and one call per message the
// daemon sends, by type: constants(message) (first), status(message),
// dialogs(message), error(reason).
export function connect(on) {
  const query = token ? '?token=' + encodeURIComponent(token) : '';
  socket = new WebSocket(`ws://${location.host}/ws${query}`);
  socket.addEventListener('open', () => {
    retry = 500;
    on.link(true);
  });
  socket.addEventListener('message', (event) => {
    let message;
    try {
      message = JSON.parse(event.data);
    } catch {
      return;
    }
    if (message.type === 'constants') on.constants(message);
    else if (message.type === 'status') on.status(message);
    else if (message.type === 'dialogs') on.dialogs(message);
    else if (message.type === 'error') on.error(message.reason);
  });
  socket.addEventListener('close', () => {
    on.link(false);
    on.dialogs({ frames: [] });
    setTimeout(() => connect(on), retry);
    retry = Math.min(retry * 2, 8000);
  });
}
