// The hub's page in Debian's chromium, headless, at a phone's and a desktop's viewport, against
// the fake hub on loopback: the picture, the remote by touch and mouse, text, keyboard, states.
//   cd tests/browser && npm ci && node --test page_test.mjs
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const CHROMIUM = process.env.KAVELO_CHROMIUM || '/usr/bin/chromium';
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

// The fake hub's made-up picture (see fake_hub.mjs): block i in one colour, rows 10 and 11 of
// blocks transparent over the background 0x00402010, block 0 three runs.
function blockColour(i) {
  return [(i * 37) & 0xff, (i * 11) & 0xff, (i & 0x7f) + 0x80];
}
const expectedPixels = [
  [0, 0, [0xff, 0, 0]], [15, 4, [0xff, 0, 0]], [0, 5, [0, 0xff, 0]], [15, 9, [0, 0xff, 0]],
  [0, 10, [0, 0, 0xff]], [15, 15, [0, 0, 0xff]], [16, 0, blockColour(1)],
  [719, 575, blockColour(1619)], [360, 300, blockColour(18 * 45 + 22)],
  [100, 160, [0x10, 0x20, 0x40]], [719, 191, [0x10, 0x20, 0x40]], [0, 192, blockColour(540)],
];

let hub;
let hubUrl;
let browser;

async function startHub() {
  const script = fileURLToPath(new URL('fake_hub.mjs', import.meta.url));
  hub = spawn(process.execPath, [script, '0', 'secret'], { stdio: ['ignore', 'ignore', 'pipe'] });
  hubUrl = await new Promise((resolve, reject) => {
    let text = '';
    hub.stderr.on('data', (chunk) => {
      text += chunk;
      const m = /fake hub on (http:\/\/127\.0\.0\.1:\d+\/)/.exec(text);
      if (m) resolve(m[1]);
    });
    hub.on('exit', () => reject(new Error(`fake hub ended: ${text}`)));
  });
}

async function received() {
  return (await fetch(`${hubUrl}fake/received`)).json();
}
async function push(message) {
  await fetch(`${hubUrl}fake/push`, { method: 'POST', body: JSON.stringify(message) });
}
// What pages sent from `from` on, once `done` holds for it; deadlines rather than sleeps.
async function waitForReceived(from, done, what) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const list = (await received()).slice(from);
    if (done(list)) return list;
    if (Date.now() > deadline) assert.fail(`${what}: got ${JSON.stringify(list)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function openPage(viewport) {
  const context = await browser.newContext({
    viewport: { width: viewport.width, height: viewport.height },
    hasTouch: viewport.touch, isMobile: viewport.touch,
  });
  const page = await context.newPage();
  await page.goto(`${hubUrl}?token=secret`);
  await page.waitForSelector('#status[data-state="Connected"]');
  await page.waitForSelector(`.key[data-code="${MENU}"]`);
  // The snapshot is drawn once block 0's red shows.
  await page.waitForFunction(() => {
    const c = document.getElementById('osd').getContext('2d');
    return c.getImageData(0, 0, 1, 1).data[0] === 255;
  });
  return page;
}

function canvasPixels(page, points) {
  return page.evaluate((list) => {
    const c = document.getElementById('osd').getContext('2d');
    return list.map(([x, y]) => [...c.getImageData(x, y, 1, 1).data.slice(0, 3)]);
  }, points);
}

// The canvas against the hub's own picture of the session (/api/screenshot.png), every pixel.
function differencesFromHubPicture(page) {
  return page.evaluate(async () => {
    const picture = new Image();
    picture.src = `/api/screenshot.png?${Date.now()}`;
    await picture.decode();
    const scratch = document.createElement('canvas');
    scratch.width = 720;
    scratch.height = 576;
    const sc = scratch.getContext('2d');
    sc.drawImage(picture, 0, 0);
    const want = sc.getImageData(0, 0, 720, 576).data;
    const got = document.getElementById('osd').getContext('2d').getImageData(0, 0, 720, 576).data;
    const wrong = [];
    for (let i = 0; i < want.length; i += 4) {
      if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2])
        wrong.push([(i / 4) % 720, Math.floor(i / 4 / 720)]);
    }
    return { count: wrong.length, first: wrong.slice(0, 5) };
  });
}

function centre(box) {
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

describe('the hub page in a browser', { skip }, () => {
  before(async () => {
    await startHub();
    browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
  });
  after(async () => {
    await browser?.close();
    hub?.kill();
  });

  for (const viewport of [
    { name: 'phone', width: 390, height: 844, touch: true },
    { name: 'desktop', width: 1280, height: 800, touch: false },
  ]) {
    test(`${viewport.name}: the picture, then the remote's keys by ${viewport.touch ? 'touch' : 'mouse'}`, async () => {
      const page = await openPage(viewport);
      const got = await canvasPixels(page, expectedPixels.map(([x, y]) => [x, y]));
      expectedPixels.forEach(([x, y, want], i) => assert.deepEqual(got[i], want, `pixel ${x},${y}`));
      assert.deepEqual(await differencesFromHubPicture(page), { count: 0, first: [] });

      // Crisp: the canvas at a whole-number scale where it fits (not on the phone).
      const width = await page.$eval('#osd', (c) => c.getBoundingClientRect().width);
      if (viewport.touch) assert.ok(width <= 390);
      else assert.equal(width % 720, 0);
      // Side by side on a desktop, one above the other on a phone.
      const osd = await page.$eval('#osd', (c) => c.getBoundingClientRect().toJSON());
      const remote = await page.$eval('#remote', (r) => r.getBoundingClientRect().toJSON());
      if (viewport.touch) assert.ok(remote.top >= osd.bottom - 1, 'the remote below the OSD');
      else assert.ok(remote.left >= osd.right - 1, 'the remote beside the OSD');

      // A tap on MENU: one press and one release of its code.
      let from = (await received()).length;
      const menu = page.locator(`.key[data-code="${MENU}"]`);
      await menu.scrollIntoViewIfNeeded();
      const at = centre(await menu.boundingBox());
      if (viewport.touch) await page.touchscreen.tap(at.x, at.y);
      else await page.mouse.click(at.x, at.y);
      const tap = await waitForReceived(from, (l) => l.length >= 2, 'a tap on MENU');
      assert.deepEqual(tap, [{ type: 'press', code: MENU }, { type: 'release', code: MENU }]);

      // Up held: a press, nothing more while it is held, then exactly one release.
      from = (await received()).length;
      const up = page.locator(`.key[data-code="${UP}"]`);
      await up.scrollIntoViewIfNeeded();
      const upAt = centre(await up.boundingBox());
      let cdp = null;
      if (viewport.touch) {
        cdp = await page.context().newCDPSession(page);
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: upAt.x, y: upAt.y }] });
      } else {
        await page.mouse.move(upAt.x, upAt.y);
        await page.mouse.down();
      }
      await waitForReceived(from, (l) => l.length >= 1, 'Up pressed');
      await page.waitForTimeout(300); // a hold; anything sent meanwhile would show below
      assert.deepEqual((await received()).slice(from), [{ type: 'press', code: UP }]);
      if (cdp) await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      else await page.mouse.up();
      const hold = await waitForReceived(from, (l) => l.length >= 2, 'Up released');
      await page.waitForTimeout(100);
      assert.deepEqual((await received()).slice(from), [{ type: 'press', code: UP }, { type: 'release', code: UP }]);
      assert.equal(hold.length, 2);
      await page.context().close();
    });
  }

  test('text: typed characters go as Direct text, the text box as one paste', async () => {
    const page = await openPage({ width: 390, height: 844, touch: true });
    await page.click('#text-box summary');
    const from = (await received()).length;
    await page.locator('#type-field').pressSequentially('ab');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Backspace');
    await page.fill('#paste-field', 'line one\nline two');
    await page.click('#send-text');
    const got = await waitForReceived(from, (l) => l.some((m) => m.type === 'paste'), 'text');
    assert.deepEqual(got, [
      { type: 'text', text: 'a' }, { type: 'text', text: 'b' }, { type: 'text', text: '\b' },
      { type: 'text', text: '\r' }, { type: 'text', text: '\b' },
      { type: 'paste', text: 'line one\nline two' },
    ]);
    await page.context().close();
  });

  test('desktop keyboard, states and the recording question', async () => {
    const page = await openPage({ width: 1280, height: 800, touch: false });
    let from = (await received()).length;
    await page.keyboard.down('Shift');
    await page.keyboard.press('KeyA');
    await page.keyboard.up('Shift');
    await page.keyboard.press('ArrowUp');
    const keys = await waitForReceived(from, (l) => l.length >= 6, 'keys');
    const brief = keys.map((m) => [m.type, m.vk, m.text, m.shift]);
    assert.deepEqual(brief, [
      ['keydown', 0x10, '', true], ['keydown', 0x41, 'A', true], ['keyup', 0x41, '', true],
      ['keyup', 0x10, '', false], ['keydown', 0x26, '', false], ['keyup', 0x26, '', false],
    ]);

    for (const [state, text] of [['Reconnecting', 'Reconnecting in 8 s'],
      ['AuthenticationFailed', 'Authentication failed'], ['SwitchingOn', 'Switching the PVR on'],
      ['Connected', 'Connected']]) {
      await push({ type: 'status', state, text, reconnectIn: state === 'Reconnecting' ? 8 : -1 });
      await page.waitForFunction(([s, t]) => {
        const e = document.getElementById('status');
        // The seconds to the next attempt count down from the hub's figure.
        return e.dataset.state === s && e.textContent.replace(/\d+/, '8') === t;
      }, [state, text]);
    }
    await push({ type: 'direct', on: true });
    await page.waitForSelector('#direct', { state: 'visible' });

    // Answered here; then one answered elsewhere closes here.
    await push({ type: 'question', id: 3, text: 'A recording is running. Switch off?' });
    await page.waitForSelector('#question', { state: 'visible' });
    from = (await received()).length;
    await page.click('#question-yes');
    assert.deepEqual(await waitForReceived(from, (l) => l.length >= 1, 'answer'),
      [{ type: 'answer', id: 3, yes: true }]);
    await page.waitForSelector('#question', { state: 'hidden' });
    await push({ type: 'question', id: 4, text: 'Again?' });
    await page.waitForSelector('#question', { state: 'visible' });
    await push({ type: 'question-closed', id: 4 });
    await page.waitForSelector('#question', { state: 'hidden' });

    // The hub's socket lost: the page says so, comes back by itself and is sent the picture
    // again.
    await fetch(`${hubUrl}fake/drop`, { method: 'POST' });
    await page.waitForSelector('#link', { state: 'visible' });
    assert.match(await page.textContent('#link'), /No link to the hub/);
    await page.evaluate(() => document.getElementById('osd').getContext('2d').clearRect(0, 0, 720, 576));
    await page.waitForSelector('#link', { state: 'hidden' });
    await page.waitForFunction(() => {
      const c = document.getElementById('osd').getContext('2d');
      return c.getImageData(0, 0, 1, 1).data[0] === 255;
    });

    // The manifest that makes "Add to Home screen" a full-screen remote.
    const manifest = await page.evaluate(async () =>
      (await fetch(document.querySelector('link[rel=manifest]').href)).json());
    assert.equal(manifest.name, 'Kavelo');
    assert.equal(manifest.start_url, '/');
    assert.match(manifest.display, /^(standalone|fullscreen)$/);
    assert.deepEqual(manifest.icons.map((i) => i.src).sort(), ['/icon-128.png', '/icon-256.png']);

    // A block update redraws its part of the canvas.
    await push({ blocks: [[46, 0xff00ff00]] });
    await page.waitForFunction(() => {
      const d = document.getElementById('osd').getContext('2d').getImageData(20, 20, 1, 1).data;
      return d[0] === 0 && d[1] === 255 && d[2] === 0;
    });
    await page.context().close();
  });
});
