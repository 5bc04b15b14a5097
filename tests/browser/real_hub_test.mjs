// The hub's page in Debian's chromium, headless, against the real kavelo-hub holding a session
// with the real pvrsim, at a phone's and a desktop's viewport: the picture read back from the
// canvas, keys and text read from pvrsim's log, two pages and Kavelo seeing one change, a wrong
// token, and pvrsim switched off and on again. Everything runs on 127.0.0.1 from a private
// folder. The programs come from the environment (ctest passes the built ones):
//   KAVELO_HUB_PROGRAM=... KAVELO_PVRSIM=... KAVELO_PROGRAM=... node --test real_hub_test.mjs
// With KAVELO_HUB_PICTURE=FILE.png the phone's page is saved there (the README's picture).
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import { promisify } from 'node:util';

const run = promisify(execFile);
const CHROMIUM = process.env.KAVELO_CHROMIUM || '/usr/bin/chromium';
const HUB = process.env.KAVELO_HUB_PROGRAM;
const PVRSIM = process.env.KAVELO_PVRSIM;
const KAVELO = process.env.KAVELO_PROGRAM;
const DEADLINE_MS = 30000;

let chromium = null;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  chromium = null;
}
const skip = !chromium ? 'playwright-core is not installed: run npm ci in tests/browser'
  : !existsSync(CHROMIUM) ? `no chromium at ${CHROMIUM}` : false;

const MENU = '0x1001C';
const UP = '0x10012';
const KEY = (flags, code) => `KEY 0x${(flags | Number(code)).toString(16).toUpperCase().padStart(8, '0')}`;
const HELD = 0x01000000;
const RELEASE = 0x02000000;

// What pvrsim draws (720 x 576, colours 0xRRGGBB): its channel banner while viewing, the main
// menu with its first entry highlighted after MENU.
const VIEWING = [[58, 500, 0x0a1a3c], [156, 520, 0xffc928], [200, 520, 0xffc928], [178, 146, 0]];
const MENU_SHOWN = [[178, 146, 0xf5b301], [170, 100, 0x2d62b8], [58, 500, 0]];

const viewports = [
  { name: 'phone', width: 390, height: 844, touch: true },
  { name: 'desktop', width: 1280, height: 800, touch: false },
];

const folder = mkdtempSync(join(tmpdir(), 'kavelo-hub-browser-'));
const processes = new Set();
let pvrsim;
let pvrsimLog;
let ports;
let hub;
let hubBase;
let token;
let browser;
// The browser contexts a test opened, closed after it whatever happened.
let contexts = [];

// --- programs -----------------------------------------------------------------------------

function start(program, args, env) {
  const child = spawn(program, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  child.out = '';
  child.errors = '';
  child.stdout.on('data', (c) => { child.out += c; });
  child.stderr.on('data', (c) => { child.errors += c; });
  child.ended = new Promise((resolve) => child.on('exit', resolve));
  // A program that cannot start says so in its output, which the failing wait shows.
  child.on('error', (e) => { child.errors += `${e.message}\n`; });
  processes.add(child);
  return child;
}

async function stop(child) {
  processes.delete(child);
  if (!child?.pid || child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGTERM');
  const ended = await Promise.race([child.ended.then(() => true), sleep(5000).then(() => false)]);
  if (!ended) child.kill('SIGKILL');
  await child.ended;
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls until `check` gives a truthy value, which it returns; fails with `what` at the deadline.
async function waitFor(check, what, ms = DEADLINE_MS) {
  const deadline = Date.now() + ms;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) {
      assert.fail(`${typeof what === 'function' ? what() : what}\nlast: ${last}\npvrsim: ${pvrsimLines().slice(-20).join(' | ')}\n` +
        `hub: ${hub?.errors}`);
    }
    await sleep(50);
  }
}

// A private home for every program: nothing of the user's is read or written.
function environment(extra = {}) {
  const env = { ...process.env, HOME: join(folder, 'home'), XDG_CONFIG_HOME: join(folder, 'config'),
    XDG_RUNTIME_DIR: join(folder, 'runtime'), ...extra };
  delete env.WAYLAND_DISPLAY;
  delete env.XAUTHORITY;
  return env;
}

async function startPvrsim(logName) {
  pvrsimLog = join(folder, logName);
  const [kavelo, vfd] = ports ? [ports.kavelo, ports.vfd] : [0, 0];
  pvrsim = start(PVRSIM, ['--kavelo-port', String(kavelo), '--vfd-port', String(vfd),
    '--fixed-clock', '--log', pvrsimLog], environment({ QT_QPA_PLATFORM: 'offscreen' }));
  const out = await waitFor(() => /^vfd 127\.0\.0\.1:\d+$/m.test(pvrsim.out) && pvrsim.out,
    `pvrsim starts: ${pvrsim.errors}`);
  ports = { kavelo: Number(/^kavelo 127\.0\.0\.1:(\d+)$/m.exec(out)[1]),
    vfd: Number(/^vfd 127\.0\.0\.1:(\d+)$/m.exec(out)[1]) };
}

function pvrsimLines() {
  if (!pvrsimLog || !existsSync(pvrsimLog)) return [];
  return readFileSync(pvrsimLog, 'utf8').split('\n').filter((l) => l && l !== 'KEEPALIVE');
}

// The hub with the one profile "Simulator" beside its copy, as Kavelo keeps them.
async function startHub() {
  const programs = join(folder, 'programs');
  copyFileSync(HUB, join(programs, 'kavelo-hub'));
  chmodSync(join(programs, 'kavelo-hub'), 0o755);
  writeFileSync(join(programs, 'KaveloProfiles.ini'), '[ConnectionProfile_01]\r\nName=Simulator\r\n' +
    `ToppyIP=127.0.0.1\r\nToppyPort=${ports.kavelo}\r\nToppyVFDPort=${ports.vfd}\r\n`);
  const env = environment();
  delete env.DISPLAY;
  hub = start(join(programs, 'kavelo-hub'), ['--listen', '127.0.0.1:0'], env);
  const link = new URL(await waitFor(() => /^kavelo-hub: open (\S+)$/m.exec(hub.out)?.[1],
    'kavelo-hub prints its link'));
  token = link.searchParams.get('token');
  hubBase = `${link.origin}/`;
  await waitFor(async () => (await api('GET', 'api/status')).state === 'Connected',
    'the hub connects to pvrsim');
}

// The hub's HTTP interface, as a script uses it.
async function api(method, path) {
  const answer = await fetch(hubBase + path, { method, headers: { Authorization: `Bearer ${token}` } });
  if (!answer.ok) throw new Error(`${method} /${path}: ${answer.status}`);
  return answer.json();
}

// --- what the page shows ------------------------------------------------------------------

async function newContext(viewport) {
  const context = await browser.newContext({
    viewport: { width: viewport.width, height: viewport.height },
    hasTouch: viewport.touch, isMobile: viewport.touch,
  });
  contexts.push(context);
  return context;
}

async function openPage(viewport) {
  const context = await newContext(viewport);
  const page = await context.newPage();
  const answer = await page.goto(`${hubBase}?token=${token}`);
  assert.equal(answer.status(), 200);
  assert.equal(new URL(page.url()).search, '', 'the token leaves the address bar');
  await page.waitForSelector('#status[data-state="Connected"]', { timeout: DEADLINE_MS });
  await page.waitForSelector(`.key[data-code="${MENU}"]`, { timeout: DEADLINE_MS });
  return page;
}

function canvasPixels(page, points) {
  return page.evaluate((list) => {
    const c = document.getElementById('osd').getContext('2d');
    return list.map(([x, y]) => {
      const d = c.getImageData(x, y, 1, 1).data;
      return (d[0] << 16) | (d[1] << 8) | d[2];
    });
  }, points);
}

// The canvas against the hub's own picture of the session (/api/screenshot.png): the pixels
// that differ, none when the page shows what the session holds.
function differencesFromHubPicture(page) {
  return page.evaluate(async () => {
    const answer = await fetch('/api/screenshot.png', { cache: 'no-store' });
    const picture = await createImageBitmap(await answer.blob());
    const scratch = new OffscreenCanvas(720, 576);
    const sc = scratch.getContext('2d');
    sc.drawImage(picture, 0, 0);
    const want = sc.getImageData(0, 0, 720, 576).data;
    const got = document.getElementById('osd').getContext('2d').getImageData(0, 0, 720, 576).data;
    let count = 0;
    for (let i = 0; i < want.length; i += 4) {
      if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) ++count;
    }
    return count;
  });
}

function hex(list) {
  return list.map((v) => v.toString(16).padStart(6, '0')).join(' ');
}

// Waits until the page shows the session's picture, every pixel, and pvrsim's colours where
// they are known: a hub that served one wrong picture on both paths would not pass.
async function showsPicture(page, known) {
  let seen = [];
  let differences = -1;
  await waitFor(async () => {
    seen = await canvasPixels(page, known.map(([x, y]) => [x, y]));
    differences = await differencesFromHubPicture(page);
    return hex(seen) === hex(known.map(([, , c]) => c)) && differences === 0;
  }, () => `the page shows pvrsim's picture: known pixels ${hex(seen)}, ${differences} pixels differ`);
}

// pvrsim back at its channel banner, by up to three EXITs (text entry, menu, info).
async function backToViewing() {
  for (let i = 0; i < 3; ++i) {
    if (await hubPictureShows(VIEWING)) return;
    const before = pvrsimLines().length;
    await api('POST', 'api/key/exit');
    await waitFor(() => pvrsimLines().slice(before).includes(KEY(RELEASE, '0x10017')), 'EXIT reaches pvrsim');
    if (await waitFor(() => hubPictureShows(VIEWING), 'the banner', 3000).catch(() => false)) return;
  }
  assert.fail('pvrsim is back at its channel banner');
}

// Whether the hub's picture (/api/screenshot.png, read by chromium) shows the known pixels.
async function hubPictureShows(known) {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(`${hubBase}api/status?token=${token}`);
    const pixels = await page.evaluate(async (points) => {
      const answer = await fetch('/api/screenshot.png', { cache: 'no-store' });
      const picture = await createImageBitmap(await answer.blob());
      const c = new OffscreenCanvas(720, 576).getContext('2d');
      c.drawImage(picture, 0, 0);
      return points.map(([x, y]) => {
        const d = c.getImageData(x, y, 1, 1).data;
        return (d[0] << 16) | (d[1] << 8) | d[2];
      });
    }, known.map(([x, y]) => [x, y]));
    return hex(pixels) === hex(known.map(([, , c]) => c));
  } finally {
    await context.close();
  }
}

function centre(box) {
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function keyCentre(page, code) {
  const key = page.locator(`.key[data-code="${code}"]`);
  await key.scrollIntoViewIfNeeded();
  return centre(await key.boundingBox());
}

async function tap(page, viewport, code) {
  const at = await keyCentre(page, code);
  if (viewport.touch) await page.touchscreen.tap(at.x, at.y);
  else await page.mouse.click(at.x, at.y);
}

// pvrsim's KEY lines from line `from` on.
function keysSince(from) {
  return pvrsimLines().slice(from).filter((l) => l.startsWith('KEY '));
}

// --- Kavelo on an X server of its own --------------------------------------------------------

async function startXServer() {
  const xserver = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  xserver.errors = '';
  xserver.stderr.on('data', (c) => { xserver.errors += c; });
  xserver.ended = new Promise((resolve) => xserver.on('exit', resolve));
  xserver.on('error', (e) => { xserver.errors += `${e.message} (scripts/setup installs Xvfb)\n`; });
  processes.add(xserver);
  let number = '';
  xserver.stdio[3].on('data', (c) => { number += c; });
  await waitFor(() => /\d+\n/.test(number), `Xvfb starts: ${xserver.errors}`);
  return { xserver, display: `:${number.trim()}` };
}

// The window's place and the screen's pixels at points of Kavelo's picture of the PVR (it shows
// the 720 x 576 picture at 9, 36 of its central widget, whose height is fixed).
async function kaveloPixels(display, window, points) {
  const env = { ...process.env, DISPLAY: display };
  const { stdout: shell } = await run('xdotool', ['getwindowgeometry', '--shell', window], { env });
  const g = Object.fromEntries(shell.trim().split('\n').map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
  const left = g.X + 9;
  const top = g.Y + g.HEIGHT - 808 + 36;
  const { stdout: raw } = await run('import', ['-window', 'root', '-crop', `720x576+${left}+${top}`, '+repage',
    '-depth', '8', 'rgb:-'], { env, encoding: 'buffer', maxBuffer: 4 * 1024 * 1024 });
  return points.map(([x, y]) => raw.readUIntBE(3 * (y * 720 + x), 3));
}

// --- the tests ----------------------------------------------------------------------------

describe('the hub page in chromium against kavelo-hub and pvrsim', { skip }, () => {
  before(async () => {
    for (const [name, path] of [['KAVELO_HUB_PROGRAM', HUB], ['KAVELO_PVRSIM', PVRSIM], ['KAVELO_PROGRAM', KAVELO]])
      assert.ok(path && existsSync(path), `${name} names no program: ${path}`);
    for (const sub of ['home', 'config', 'runtime', 'programs']) mkdirSync(join(folder, sub));
    chmodSync(join(folder, 'runtime'), 0o700);
    await startPvrsim('pvrsim.log');
    await startHub();
    browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
  });
  after(async () => {
    await browser?.close();
    for (const child of [...processes].reverse()) await stop(child);
    rmSync(folder, { recursive: true, force: true });
  });
  // Each test starts from the channel banner.
  beforeEach(backToViewing);
  afterEach(async () => {
    for (const context of contexts) await context.close().catch(() => {});
    contexts = [];
  });

  for (const viewport of viewports) {
    test(`${viewport.name}: the picture, a tap on MENU and Up held`, async () => {
      const page = await openPage(viewport);
      await showsPicture(page, VIEWING);
      if (viewport.touch && process.env.KAVELO_HUB_PICTURE)
        await page.screenshot({ path: process.env.KAVELO_HUB_PICTURE });

      // A tap: one press and one release, and the menu comes up on the page.
      let from = pvrsimLines().length;
      await tap(page, viewport, MENU);
      await waitFor(() => keysSince(from).includes(KEY(RELEASE, MENU)), 'the tap on MENU reaches pvrsim');
      assert.deepEqual(keysSince(from), [KEY(0, MENU), KEY(RELEASE, MENU)]);
      await showsPicture(page, MENU_SHOWN);

      // Up held: the press, the held flag once, repeats, and exactly one release after the
      // finger or button is lifted.
      from = pvrsimLines().length;
      const at = await keyCentre(page, UP);
      let cdp = null;
      if (viewport.touch) {
        cdp = await page.context().newCDPSession(page);
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: at.x, y: at.y }] });
      } else {
        await page.mouse.move(at.x, at.y);
        await page.mouse.down();
      }
      await waitFor(() => {
        const keys = keysSince(from);
        const held = keys.indexOf(KEY(HELD, UP));
        return held > 0 && keys.slice(held + 1).filter((k) => k === KEY(0, UP)).length >= 2;
      }, 'Up held sends the held flag and repeats');
      if (cdp) await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      else await page.mouse.up();
      await waitFor(() => keysSince(from).includes(KEY(RELEASE, UP)), 'Up released');
      // Anything that came after the release would show now.
      await sleep(500);
      const keys = keysSince(from);
      const shape = keys.map((k) => ({ [KEY(0, UP)]: 'P', [KEY(HELD, UP)]: 'H', [KEY(RELEASE, UP)]: 'R' })[k] ?? k).join('');
      assert.match(shape, /^PHP{2,}R$/, keys.join(', '));
    });
  }

  test('phone: the text field types Direct text', async () => {
    const viewport = viewports[0];
    const page = await openPage(viewport);
    // MENU, then OK on its first entry opens the PVR's text entry, which turns Direct mode on.
    await api('POST', 'api/key/menu');
    await api('POST', 'api/key/ok');
    await page.waitForSelector('#direct', { state: 'visible', timeout: DEADLINE_MS });
    await page.click('#text-box summary');
    const from = pvrsimLines().length;
    await page.locator('#type-field').pressSequentially('Hub');
    await page.keyboard.press('Backspace');
    const typed = ['DIRECTKEY 0x48', 'DIRECTKEY 0x75', 'DIRECTKEY 0x62', 'DIRECTKEY 0x8'];
    await waitFor(() => pvrsimLines().slice(from).filter((l) => l.startsWith('DIRECTKEY')).length >= 4,
      'the typed text reaches pvrsim');
    assert.deepEqual(pvrsimLines().slice(from).filter((l) => !l.startsWith('KEY ')), typed);
  });

  test('a wrong token: 401, the socket refused, no picture', async () => {
    const wrong = 'f'.repeat(32) === token ? '0'.repeat(32) : 'f'.repeat(32);
    const context = await newContext(viewports[0]);
    const page = await context.newPage();
    const answer = await page.goto(`${hubBase}?token=${wrong}`);
    assert.equal(answer.status(), 401);
    assert.equal(await page.locator('#osd').count(), 0, 'no page, no canvas');
    assert.equal((await context.cookies()).length, 0, 'no cookie for a wrong token');

    // The page itself, brought in by a script that has the token, with a wrong cookie: the hub
    // refuses its socket, and the canvas stays as it started.
    await context.addCookies([{ name: 'kavelo_hub', value: wrong, url: hubBase }]);
    await context.route(`${hubBase}**`, async (route) => {
      const url = new URL(route.request().url());
      if (url.pathname.startsWith('/api/')) return route.continue();
      const got = await fetch(url, { headers: { Authorization: `Bearer ${token}` } });
      return route.fulfill({ status: got.status, headers: Object.fromEntries(got.headers), body: Buffer.from(await got.arrayBuffer()) });
    });
    await page.goto(hubBase);
    await waitFor(async () => /does not know this browser/.test(await page.textContent('#link')),
      'the page says that the hub refused it');
    assert.notEqual(await page.getAttribute('#status', 'data-state'), 'Connected');
    const colours = await page.evaluate(() => {
      const d = document.getElementById('osd').getContext('2d').getImageData(0, 0, 720, 576).data;
      const seen = new Set();
      for (let i = 0; i < d.length; i += 4) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
      return seen.size;
    });
    assert.equal(colours, 1, 'the canvas never drew');
    const shot = await page.evaluate(async () => (await fetch('/api/screenshot.png')).status);
    assert.equal(shot, 401);
  });

  test('two pages and Kavelo at once all see one change', async () => {
    const { xserver, display } = await startXServer();
    const programs = join(folder, 'programs');
    copyFileSync(KAVELO, join(programs, 'Kavelo'));
    chmodSync(join(programs, 'Kavelo'), 0o755);
    // The same profile as the hub's: Kavelo reads the INI beside it.
    const kavelo = start(join(programs, 'Kavelo'), ['/autoconnect'],
      environment({ DISPLAY: display, QT_QPA_PLATFORM: 'xcb' }));
    try {
      const env = { ...process.env, DISPLAY: display };
      const window = await waitFor(async () => {
        const found = await run('xdotool', ['search', '--onlyvisible', '--name', '^Simulator - Kavelo$'], { env })
          .catch(() => ({ stdout: '' }));
        return found.stdout.trim().split('\n')[0];
      }, `Kavelo's window opens: ${kavelo.errors}`);
      const pages = [await openPage(viewports[0]), await openPage(viewports[1])];
      for (const page of pages) await showsPicture(page, VIEWING);
      const banner = [[58, 500], [178, 146]];
      await waitFor(async () => {
        const [box, entry] = await kaveloPixels(display, window, banner);
        return box === 0x0a1a3c && entry !== 0xf5b301;
      }, 'Kavelo shows the banner');

      // One tap on the first page changes pvrsim's OSD for every viewer.
      const from = pvrsimLines().length;
      await tap(pages[0], viewports[0], MENU);
      await waitFor(() => keysSince(from).includes(KEY(RELEASE, MENU)), 'the tap reaches pvrsim');
      for (const page of pages) await showsPicture(page, MENU_SHOWN);
      const menu = MENU_SHOWN.slice(0, 2);
      await waitFor(async () => hex(await kaveloPixels(display, window, menu.map(([x, y]) => [x, y]))) ===
        hex(menu.map(([, , c]) => c)), 'Kavelo shows the menu');
    } finally {
      await stop(kavelo);
      await stop(xserver);
    }
  });

  test('pvrsim switched off and on: Reconnecting, then the picture again', async () => {
    const page = await openPage(viewports[0]);
    await showsPicture(page, VIEWING);
    await stop(pvrsim);
    await page.waitForSelector('#status[data-state="Reconnecting"]', { timeout: DEADLINE_MS });
    assert.match(await page.textContent('#status'), /^Reconnecting/);
    await startPvrsim('pvrsim-again.log');
    await page.waitForSelector('#status[data-state="Connected"]', { timeout: DEADLINE_MS });
    await showsPicture(page, VIEWING);
  });
});
