// kavelo-hub's page: the live OSD, the remote by touch or mouse, a text field and the desktop
// keyboard, all over one WebSocket to the hub that served the page.
import { Screen, WIDTH, HEIGHT } from './screen.js';
import { virtualKeyOf, textOf } from './keys.js';

const $ = (id) => document.getElementById(id);
const screen = new Screen();
const canvas = $('osd');
const context = canvas.getContext('2d');
const image = new ImageData(screen.rgba, WIDTH, HEIGHT);
let socket = null;
let retryDelay = 1;
let countdown = null;

function send(message) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
}

// The picture ---------------------------------------------------------------------------------

function paint(rect) {
  if (rect) context.putImageData(image, 0, 0, rect.x, rect.y, rect.w, rect.h);
}

function onBinary(buffer) {
  const view = new DataView(buffer);
  if (view.byteLength < 1) return;
  const type = view.getUint8(0);
  if (type === 0x01) paint(screen.applyBlocks(view, 1));
  else if (type === 0x02 && view.byteLength >= 5) paint(screen.applySnapshot(view, 1));
}

// A whole-number scale where it fits keeps the OSD's pixels crisp; below 1 it is fitted.
function fitCanvas() {
  const box = $('screen-box');
  const fit = Math.min(box.clientWidth / WIDTH, box.clientHeight / HEIGHT);
  const scale = fit >= 1 ? Math.floor(fit) : fit;
  canvas.style.width = `${Math.floor(WIDTH * scale)}px`;
  canvas.style.height = `${Math.floor(HEIGHT * scale)}px`;
}

// State -------------------------------------------------------------------------------------

function showStatus(state, text) {
  const line = $('status');
  line.textContent = text;
  line.dataset.state = state;
}

let remoteModel;

function onStatus(message) {
  // Another profile may have another remote.
  if (message.model !== undefined && message.model !== remoteModel) {
    remoteModel = message.model;
    loadRemote().catch((e) => {
      // Tried again with the next status.
      remoteModel = undefined;
      console.warn('remote', e);
    });
  }
  clearInterval(countdown);
  countdown = null;
  const state = message.state || 'Disconnected';
  showStatus(state, message.text || state);
  // The hub says the state when it changes; the seconds to the next attempt count down here.
  if (state === 'Reconnecting' && message.reconnectIn >= 0) {
    let seconds = message.reconnectIn;
    countdown = setInterval(() => {
      seconds = Math.max(0, seconds - 1);
      showStatus(state, `Reconnecting in ${seconds} s`);
      if (seconds === 0) clearInterval(countdown);
    }, 1000);
  }
}

function onDirect(on) {
  $('direct').hidden = !on;
}

let openQuestion = null;

function onQuestion(message) {
  openQuestion = message.id;
  $('question-text').textContent = message.text;
  $('question').hidden = false;
  $('question-no').focus();
}

function closeQuestion(id) {
  if (id !== undefined && id !== openQuestion) return;
  openQuestion = null;
  $('question').hidden = true;
}

function answer(yes) {
  if (openQuestion === null) return;
  send({ type: 'answer', id: openQuestion, yes });
  closeQuestion();
}

function onText(message) {
  switch (message.type) {
    case 'status': onStatus(message); break;
    case 'direct': onDirect(Boolean(message.on)); break;
    case 'question': onQuestion(message); break;
    case 'question-closed': closeQuestion(message.id); break;
    case 'let-go': onLetGo(message); break;
    default: break;
  }
}

// The hub's socket, opened again with growing pauses when it closes.
function connect() {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  socket = new WebSocket(`${scheme}//${location.host}/ws`);
  socket.binaryType = 'arraybuffer';
  socket.addEventListener('open', () => {
    retryDelay = 1;
    $('link').hidden = true;
  });
  socket.addEventListener('message', (event) => {
    if (typeof event.data === 'string') {
      try {
        onText(JSON.parse(event.data));
      } catch (e) {
        console.warn('hub message', e);
      }
    } else {
      onBinary(event.data);
    }
  });
  socket.addEventListener('close', (event) => {
    socket = null;
    releaseAllKeys();
    keysDown.clear();
    closeQuestion();
    const link = $('link');
    link.hidden = false;
    link.textContent = `No link to the hub; trying again in ${retryDelay} s`;
    setTimeout(connect, retryDelay * 1000);
    retryDelay = Math.min(retryDelay * 2, 16);
    // A browser does not tell why a socket was refused; the hub's answer to a request does.
    fetch('/api/status', { credentials: 'same-origin' }).then((answer) => {
      if (answer.status === 401 && socket === null)
        link.textContent = 'The hub does not know this browser: open the address with the token that kavelo-hub printed.';
    }).catch(() => {});
  });
}

// The remote --------------------------------------------------------------------------------

// Keys held by a pointer, by pointer: each is released exactly once.
const held = new Map();

function press(pointerId, code, element) {
  if (held.has(pointerId)) return;
  held.set(pointerId, { code, element });
  element.classList.add('down');
  send({ type: 'press', code });
}

function release(pointerId) {
  const key = held.get(pointerId);
  if (!key) return;
  held.delete(pointerId);
  key.element.classList.remove('down');
  send({ type: 'release', code: key.code });
}

function releaseAllKeys() {
  for (const id of [...held.keys()]) release(id);
}

// The hub let go of a key held too long: it shows up again, and the page says why.
let letGoNote = null;
function onLetGo(message) {
  let name = '';
  for (const [id, key] of held) {
    if (key.code === message.code) {
      held.delete(id);
      key.element.classList.remove('down');
      name = key.element.dataset.name;
    }
  }
  if (message.vk !== undefined) keysDown.delete(message.vk);
  const note = $('let-go');
  note.textContent = `${name ? `${name}: ` : ''}let go after being held too long`;
  note.hidden = false;
  clearTimeout(letGoNote);
  letGoNote = setTimeout(() => { note.hidden = true; }, 5000);
}

async function loadRemote() {
  const answerFromHub = await fetch('/api/remote', { credentials: 'same-origin' });
  // No remote for this profile (no model chosen): the panel stays hidden.
  if (answerFromHub.status === 404 || answerFromHub.status === 409) {
    $('remote-box').hidden = true;
    return;
  }
  if (!answerFromHub.ok) throw new Error(`GET /api/remote: ${answerFromHub.status}`);
  const remote = await answerFromHub.json();
  const panel = $('remote');
  const picture = $('remote-picture');
  releaseAllKeys();
  for (const old of panel.querySelectorAll('.key')) old.remove();
  panel.style.aspectRatio = `${remote.width} / ${remote.height}`;
  picture.src = remote.picture;
  picture.alt = `${remote.model} remote`;
  for (const key of remote.keys) {
    const area = document.createElement('button');
    area.type = 'button';
    area.className = 'key';
    area.title = key.name;
    area.setAttribute('aria-label', key.name);
    area.dataset.name = key.name;
    area.dataset.code = key.code;
    area.style.left = `${(100 * key.x) / remote.width}%`;
    area.style.top = `${(100 * key.y) / remote.height}%`;
    area.style.width = `${(100 * key.w) / remote.width}%`;
    area.style.height = `${(100 * key.h) / remote.height}%`;
    area.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      if (event.pointerType === 'mouse' && event.button !== 0) return;
      press(event.pointerId, key.code, area);
    });
    panel.append(area);
  }
  $('remote-box').hidden = false;
  layout();
}

for (const type of ['pointerup', 'pointercancel']) {
  document.addEventListener(type, (event) => release(event.pointerId));
}
// A mouse dragged off the key lets go of it, as on Kavelo's remote.
document.addEventListener('pointerout', (event) => {
  const key = held.get(event.pointerId);
  if (key && event.target === key.element) release(event.pointerId);
});
window.addEventListener('blur', () => {
  releaseAllKeys();
  releaseKeyboard();
});
$('remote').addEventListener('contextmenu', (event) => event.preventDefault());

// Text ---------------------------------------------------------------------------------------

// What the field held before the latest input: the difference is what was typed, a deletion
// going as Backspaces, so that a phone's word suggestions type right too.
let typed = '';
const field = $('type-field');
field.addEventListener('input', () => {
  const now = field.value;
  let same = 0;
  while (same < typed.length && same < now.length && typed[same] === now[same]) ++same;
  const text = '\b'.repeat([...typed.slice(same)].length) + now.slice(same);
  typed = now;
  if (text) send({ type: 'text', text });
});
field.addEventListener('keydown', (event) => {
  if (event.isComposing) return;
  if (event.key === 'Enter') {
    event.preventDefault();
    send({ type: 'text', text: '\r' });
    field.value = '';
    typed = '';
  } else if (event.key === 'Backspace' && field.value === '') {
    // Nothing left here to delete: the PVR's text still has.
    send({ type: 'text', text: '\b' });
  }
});
$('send-text').addEventListener('click', () => {
  const text = $('paste-field').value;
  if (text) send({ type: 'paste', text: text.replace(/\r\n?/g, '\n') });
});

// The desktop keyboard, outside the text fields ----------------------------------------------

function inField(event) {
  const t = event.target;
  return t instanceof HTMLInputElement || t instanceof HTMLTextAreaElement;
}

// Keyboard keys down, by virtual key, so that none stays held when the page loses the focus.
const keysDown = new Map();

function releaseKeyboard() {
  for (const vk of keysDown.keys())
    send({ type: 'keyup', vk, text: '', repeat: false, shift: false, ctrl: false, alt: false });
  keysDown.clear();
}

function keyMessage(type, event) {
  const vk = virtualKeyOf(event);
  if (vk === 0) return null;
  return {
    type, vk, text: type === 'keydown' ? textOf(event) : '', repeat: event.repeat,
    shift: event.shiftKey, ctrl: event.ctrlKey, alt: event.altKey,
  };
}

document.addEventListener('keydown', (event) => {
  if (inField(event) || !$('question').hidden || event.metaKey) return;
  const message = keyMessage('keydown', event);
  if (!message) return;
  event.preventDefault();
  keysDown.set(message.vk, true);
  send(message);
});
document.addEventListener('keyup', (event) => {
  if (inField(event) || event.metaKey) return;
  const message = keyMessage('keyup', event);
  if (!message) return;
  event.preventDefault();
  keysDown.delete(message.vk);
  send(message);
});

// Layout -------------------------------------------------------------------------------------

function layout() {
  fitCanvas();
}

$('question-yes').addEventListener('click', () => answer(true));
$('question-no').addEventListener('click', () => answer(false));
window.addEventListener('resize', layout);
new ResizeObserver(layout).observe($('screen-box'));
context.putImageData(image, 0, 0);
layout();
connect();
