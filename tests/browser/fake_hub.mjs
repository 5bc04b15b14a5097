// A stand-in for kavelo-hub on loopback, for trying the page in a browser: it serves the page's
// files, the remote of the TMS model from Kavelo's own key table, and a made-up picture over the
// page's socket; it logs what pages send. Test hooks: GET /fake/received (what pages sent),
// POST /fake/push (a JSON message or {"blocks": [[id, word...], ...]} to every page), POST
// /fake/drop (closes every page's socket).
//   node tests/browser/fake_hub.mjs [port, 0 for any free one] [token]
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { crc32, deflateSync } from 'node:zlib';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const web = join(root, 'src', 'hub', 'web');
const TOKEN = process.argv[3] || 'secret';
const COOKIE = 'kavelo_hub';

// The remote of the TMS model: Kavelo's key table, read from its source, corners both included.
export function remoteKeys() {
  const source = readFileSync(join(root, 'src', 'remote', 'remote_keys.cpp'), 'utf8');
  const keys = [];
  const line = /Key\((0x[0-9A-Fa-f]+),\s*0x[0-9A-Fa-f]+,\s*(?:\{(\d+), (\d+), (\d+), (\d+)\}|kNone).*\/\/ \d+ (.+)$/gm;
  for (const m of source.matchAll(line)) {
    if (m[2] === undefined) continue;
    const [x1, y1, x2, y2] = m.slice(2, 6).map(Number);
    if (x1 === 0 && y1 === 0 && x2 === 0 && y2 === 0) continue;
    const name = m[6].trim().replace(/"/g, '').replace(/\s+/g, '-');
    keys.push({ name, code: `0x${m[1].slice(2).toUpperCase()}`, x: x1, y: y1, w: x2 - x1 + 1, h: y2 - y1 + 1 });
  }
  return keys;
}

// The made-up picture: every OSD block one colour that tells its index, block 0 runs of three
// colours, the rest of the frame a dark blue background (colour value 0x00BBGGRR).
export const BACKGROUND = 0x00402010;
export function blockColour(i) {
  return ((i * 37) & 0xff) << 16 | ((i * 11) & 0xff) << 8 | (i & 0x7f) + 0x80;
}
function words(list) {
  const b = Buffer.alloc(4 * list.length);
  list.forEach((w, i) => b.writeUInt32LE(w >>> 0, 4 * i));
  return b;
}
// As the hub forwards them: u16 identifier, u16 count, then the pixel words.
function blockMessages(blocks) {
  return Buffer.concat(
    blocks.map(([id, ...px]) => {
      const head = Buffer.alloc(4);
      head.writeUInt16LE(id, 0);
      head.writeUInt16LE(px.length, 2);
      return Buffer.concat([head, words(px)]);
    }),
  );
}
function snapshot() {
  const blocks = [];
  for (let i = 1; i < 1620; ++i) {
    // A transparent band (colour 0) across rows 10 and 11 shows the background.
    blocks.push([i, i >= 450 && i < 540 ? 0xff000000 : 0xff000000 | blockColour(i)]);
  }
  blocks.unshift([0, 0x4fff0000, 0x4f00ff00, 0x9f0000ff]);
  return Buffer.concat([Buffer.from([2]), words([BACKGROUND]), blockMessages(blocks)]);
}

// The same picture pixel by pixel (0xRRGGBB), as the hub's session would hold it.
export function expectedPixel(x, y) {
  const i = Math.floor(y / 16) * 45 + Math.floor(x / 16);
  if (i === 0) {
    const p = (y % 16) * 16 + (x % 16);
    return p < 80 ? 0xff0000 : p < 160 ? 0x00ff00 : 0x0000ff;
  }
  if (i >= 450 && i < 540) return (BACKGROUND & 0xff) << 16 | BACKGROUND & 0xff00 | BACKGROUND >>> 16 & 0xff;
  return blockColour(i);
}

function screenshotPng() {
  const rows = Buffer.alloc(576 * (1 + 720 * 3));
  for (let y = 0; y < 576; ++y) {
    const at = y * (1 + 720 * 3);
    for (let x = 0; x < 720; ++x) {
      const v = expectedPixel(x, y);
      rows.writeUIntBE(v, at + 1 + 3 * x, 3);
    }
  }
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
    return Buffer.concat([head, data, crc]);
  };
  const header = Buffer.from([0, 0, 2, 208, 0, 0, 2, 64, 8, 2, 0, 0, 0]);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
};
const files = {
  '/': 'index.html',
  '/icon-128.png': join(root, 'resources/icons/hicolor/128x128/apps/kavelo.png'),
  '/icon-256.png': join(root, 'resources/icons/hicolor/128x128/apps/kavelo.png'),
  '/api/remote.png': join(root, 'resources/remote/remote_tms.png'),
};

const received = [];
const pages = new Set();

function authorised(req) {
  return (req.headers.cookie || '').split(/;\s*/).includes(`${COOKIE}=${TOKEN}`);
}

function json(res, status, body) {
  res.writeHead(status, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify(body));
}

const server = createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  if (url.searchParams.get('token') === TOKEN) {
    res.writeHead(303, { 'Set-Cookie': `${COOKIE}=${TOKEN}; Path=/; HttpOnly; SameSite=Strict`, Location: url.pathname });
    return res.end();
  }
  if (url.pathname === '/fake/received') return json(res, 200, received);
  if (url.pathname === '/fake/drop' && req.method === 'POST') {
    for (const page of pages) page.drop();
    return json(res, 200, { dropped: pages.size });
  }
  if (url.pathname === '/fake/push' && req.method === 'POST') {
    let body = '';
    req.on('data', (c) => { body += c; });
    req.on('end', () => {
      const message = JSON.parse(body);
      for (const page of pages) {
        if (message.blocks) page.send(Buffer.concat([Buffer.from([1]), blockMessages(message.blocks)]), true);
        else page.send(JSON.stringify(message));
      }
      json(res, 200, { pages: pages.size });
    });
    return;
  }
  if (!authorised(req)) return json(res, 401, { error: 'This page needs the hub\'s access token.' });
  if (url.pathname === '/api/status') return json(res, 200, status());
  if (url.pathname === '/api/screenshot.png') {
    res.writeHead(200, { 'Content-Type': 'image/png' });
    return res.end(screenshotPng());
  }
  if (url.pathname === '/api/remote')
    return json(res, 200, { model: 'TMS', picture: '/api/remote.png', width: 201, height: 800, keys: remoteKeys() });
  let file = files[url.pathname] || normalize(url.pathname).replace(/^\/+/, '');
  if (file.includes('..')) return json(res, 404, { error: 'No such file' });
  try {
    const body = readFileSync(file.startsWith('/') ? file : join(web, file));
    res.writeHead(200, {
      'Content-Type': types[extname(file)] || 'application/octet-stream',
      'Content-Security-Policy': "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'",
    });
    res.end(body);
  } catch {
    json(res, 404, { error: 'No such file' });
  }
});

function status() {
  return { type: 'status', state: 'Connected', text: 'Connected', reconnectIn: -1, profile: 'Living room', model: 'TMS' };
}

// A WebSocket just big enough for the page: unfragmented frames, text from the page.
server.on('upgrade', (req, socket) => {
  if (!authorised(req) || new URL(req.url, 'http://x').pathname !== '/ws') {
    socket.end('HTTP/1.1 401 Unauthorized\r\n\r\n');
    return;
  }
  const accept = createHash('sha1').update(`${req.headers['sec-websocket-key']}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`).digest('base64');
  socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`);
  const page = {
    drop() {
      pages.delete(page);
      socket.end(Buffer.from([0x88, 0]));
    },
    send(data, binary = false) {
      const body = Buffer.isBuffer(data) ? data : Buffer.from(data);
      let head;
      if (body.length < 126) head = Buffer.from([binary ? 0x82 : 0x81, body.length]);
      else if (body.length < 65536) { head = Buffer.from([binary ? 0x82 : 0x81, 126, 0, 0]); head.writeUInt16BE(body.length, 2); }
      else { head = Buffer.alloc(10); head[0] = binary ? 0x82 : 0x81; head[1] = 127; head.writeBigUInt64BE(BigInt(body.length), 2); }
      socket.write(Buffer.concat([head, body]));
    },
  };
  pages.add(page);
  let pending = Buffer.alloc(0);
  socket.on('data', (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    for (;;) {
      if (pending.length < 2) return;
      const opcode = pending[0] & 0x0f;
      let length = pending[1] & 0x7f;
      let at = 2;
      if (length === 126) { if (pending.length < 4) return; length = pending.readUInt16BE(2); at = 4; }
      else if (length === 127) { if (pending.length < 10) return; length = Number(pending.readBigUInt64BE(2)); at = 10; }
      if (pending.length < at + 4 + length) return;
      const mask = pending.subarray(at, at + 4);
      const body = Buffer.from(pending.subarray(at + 4, at + 4 + length));
      for (let i = 0; i < body.length; ++i) body[i] ^= mask[i & 3];
      pending = pending.subarray(at + 4 + length);
      if (opcode === 0x8) { socket.end(Buffer.from([0x88, 0])); return; }
      if (opcode === 0x1) {
        const message = JSON.parse(body.toString('utf8'));
        received.push(message);
        console.log(JSON.stringify(message));
      }
    }
  });
  socket.on('close', () => pages.delete(page));
  socket.on('error', () => pages.delete(page));
  page.send(JSON.stringify(status()));
  page.send(JSON.stringify({ type: 'direct', on: false }));
  page.send(snapshot(), true);
});

// Port 0 takes a free one; the first line on stderr names it.
const port = Number(process.argv[2] ?? 8765);
server.listen(port, '127.0.0.1', () =>
  console.error(`fake hub on http://127.0.0.1:${server.address().port}/?token=${TOKEN}`));
