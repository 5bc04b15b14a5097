// The page's picture against the drawing rules of Kavelo's own Screen.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Screen, BUTTON_FACE, WIDTH } from '../../src/hub/web/screen.js';

const RED = 0xff0000;
const GREEN = 0x00ff00;
const BLUE = 0x0000ff;

// Little-endian words, as the PVR and the hub send them.
function words(...list) {
  const view = new DataView(new ArrayBuffer(4 * list.length));
  list.forEach((w, i) => view.setUint32(4 * i, w >>> 0, true));
  return view;
}

// Block messages given as words (identifier, count, pixel words ...), in the form the hub
// forwards them: a u16 identifier and a u16 count before the pixel words. A message cut short
// keeps what it has.
function messages(list) {
  const bytes = [];
  const put = (w, n) => { for (let k = 0; k < n; ++k) bytes.push((w >>> (8 * k)) & 0xff); };
  for (let i = 0; i < list.length;) {
    const count = list[i + 1] ?? 0;
    put(list[i], 2);
    put(count, 2);
    const pixels = list.slice(i + 2, i + 2 + count);
    pixels.forEach((w) => put(w, 4));
    i += 2 + count;
  }
  return new DataView(new Uint8Array(bytes).buffer);
}

function blocks(screen, ...list) {
  return screen.applyBlocks(messages(list));
}

// A snapshot: the background colour, then block messages.
function snapshot(background, ...list) {
  const head = words(background);
  const body = messages(list);
  const all = new Uint8Array(head.byteLength + body.byteLength);
  all.set(new Uint8Array(head.buffer), 0);
  all.set(new Uint8Array(body.buffer), head.byteLength);
  return new DataView(all.buffer);
}

function expectPixels(screen, cases) {
  for (const [x, y, want] of cases)
    assert.equal(screen.pixel(x, y), want, `pixel ${x},${y}`);
}

test('runs follow row order, a whole-block word fills its block, canvas bytes follow', () => {
  const s = new Screen();
  // Block 0: 10 blue pixels, then 20 red ones from position 10.
  assert.deepEqual(blocks(s, 0, 2, 0x090000ff, 0x13ff0000), { x: 0, y: 0, w: 16, h: 2 });
  expectPixels(s, [
    [0, 0, BLUE], [9, 0, BLUE], [10, 0, RED], [15, 0, RED], [13, 1, RED],
    [14, 1, BUTTON_FACE], // not reached: kept
    [16, 0, BUTTON_FACE], // a run never crosses to the right
  ]);
  // Block 46 all red; run byte 2 draws three pixels; 255 after a run covers the whole block.
  assert.deepEqual(blocks(s, 46, 1, 0xffff0000), { x: 16, y: 16, w: 16, h: 16 });
  blocks(s, 1, 1, 0x02ff0000, 2, 2, 0x0400ff00, 0xff0000ff);
  expectPixels(s, [
    [16, 16, RED], [31, 31, RED], [15, 16, BUTTON_FACE], [32, 31, BUTTON_FACE],
    [18, 0, RED], [19, 0, BUTTON_FACE], [32, 0, BLUE], [47, 15, BLUE],
  ]);
  const o = (16 * WIDTH + 16) * 4;
  assert.deepEqual([...s.rgba.subarray(o, o + 4)], [255, 0, 0, 255]);
});

test('colour 0 shows the frame: background, or video blocks, and a video block redraws the OSD over it', () => {
  const s = new Screen();
  // The snapshot sets the background colour (0x00BBGGRR): green.
  s.applySnapshot(snapshot(0x0000ff00, 0, 2, 0x05000000, 0x01ff0000, 100, 1, 0xff000000));
  expectPixels(s, [[0, 0, GREEN], [5, 0, GREEN], [6, 0, RED], [160, 32, GREEN], [175, 47, GREEN]]);

  // Video block 100 (half red, half colour 0) under the transparent OSD block 100: the OSD is
  // drawn again over the new frame; colour 0 in the video block leaves the background. Under
  // block 0, whose runs cover only 8 pixels, the rest keeps what it showed.
  assert.deepEqual(blocks(s, 3100, 2, 0x7fff0000, 0x7f000000), { x: 160, y: 32, w: 16, h: 16 });
  expectPixels(s, [[160, 32, RED], [175, 39, RED], [160, 40, GREEN], [175, 47, GREEN]]);
  assert.deepEqual(blocks(s, 3000, 1, 0xff0000ff), { x: 0, y: 0, w: 16, h: 1 });
  expectPixels(s, [[0, 0, BLUE], [6, 0, RED], [8, 0, BUTTON_FACE], [0, 1, BUTTON_FACE]]);

  // Colour 0 over a whole video block keeps the runs of the same block before it.
  blocks(s, 45, 1, 0xff000000, 3045, 2, 0x0300ff00 | 0x00ff0000, 0xff000000);
  expectPixels(s, [[0, 16, 0xffff00], [3, 16, 0xffff00], [4, 16, GREEN], [15, 31, GREEN]]);

  // An empty OSD entry draws nothing, even over a new video block.
  blocks(s, 46, 0, 3046, 1, 0xff0000ff);
  expectPixels(s, [[16, 16, BUTTON_FACE]]);
});

test('one word per pixel over the plain frame, then over a captured one', () => {
  const s = new Screen();
  s.applySnapshot(snapshot(0x00ff0000)); // blue
  const px = [];
  for (let p = 0; p < 256; ++p) px.push(p % 4 === 0 ? 0 : 0x100 * p);
  blocks(s, 7, 256, ...px);
  expectPixels(s, [[112, 0, BLUE], [113, 0, 0x000100], [127, 15, 0x00ff00]]);
  blocks(s, 3007, 2, 0x7fff0000, 0x7f00ff00);
  expectPixels(s, [[112, 0, RED], [116, 12, GREEN], [117, 12, 0x00c500]]);
});

test('runs past the block fall into the rows below and are clipped at the bottom', () => {
  const s = new Screen();
  const last = blocks(s, 45 * 35, 3, 0xffff0000, 0xff00ff00, 0x1f0000ff);
  assert.equal(last.y + last.h - 1, 575);
  expectPixels(s, [[0, 575, GREEN]]);
  const t = blocks(s, 1, 2, 0xffff0000, 0x1f0000ff);
  assert.deepEqual(t, { x: 16, y: 0, w: 16, h: 18 });
  expectPixels(s, [[16, 16, BLUE], [31, 17, BLUE], [16, 18, BUTTON_FACE], [16, 15, RED]]);
});

test('a snapshot replaces caches and pictures; cut or unknown messages are ignored', () => {
  const s = new Screen();
  blocks(s, 0, 1, 0xffff0000, 3001, 1, 0xff0000ff, 1, 1, 0xff000000);
  expectPixels(s, [[0, 0, RED], [16, 0, BLUE]]);
  // Only block 1 again, transparent, over a new background: block 0 and video block 1 are gone.
  s.applySnapshot(snapshot(0x000000ff, 1, 1, 0xff000000));
  expectPixels(s, [[0, 0, BUTTON_FACE], [16, 0, RED]]);
  // A video block now shows through the kept OSD entry 1; block 0's old entry stays empty.
  blocks(s, 3000, 1, 0xff00ff00, 3001, 1, 0xff0000ff);
  expectPixels(s, [[0, 0, BUTTON_FACE], [16, 0, BLUE]]);
  // An identifier out of both ranges, then a message cut short.
  assert.equal(blocks(s, 2000, 1, 0xffff0000, 2, 5, 0xffff0000), null);
  expectPixels(s, [[32, 0, BUTTON_FACE]]);
});
