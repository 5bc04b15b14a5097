// The OSD picture as Kavelo's own window draws it: two block caches (OSD and video), the frame
// picture (background colour, or video blocks) and the live picture (the OSD over the frame,
// colour 0 showing the frame's pixel). No DOM here, so that node can test it.

export const WIDTH = 720;
export const HEIGHT = 576;
export const BLOCK = 16;
export const BLOCKS_PER_ROW = WIDTH / BLOCK; // 45
export const BLOCK_COUNT = BLOCKS_PER_ROW * (HEIGHT / BLOCK); // 1620
export const PIXELS_PER_BLOCK = BLOCK * BLOCK; // 256
export const FIRST_VIDEO_BLOCK = 3000;
export const RUN_WHOLE_BLOCK = 255;
// What the live picture shows before any block: the desktop's button face.
export const BUTTON_FACE = 0xf0f0f0;

// Pixels are kept as 0xRRGGBB numbers; rgba() turns them into canvas bytes.
function colourOfWord(word) {
  const b = word & 0xff;
  const g = (word >>> 8) & 0xff;
  const r = (word >>> 16) & 0xff;
  return (r << 16) | (g << 8) | b;
}

// A Windows colour value 0x00BBGGRR.
export function colorRefToRgb(colorRef) {
  const r = colorRef & 0xff;
  const g = (colorRef >>> 8) & 0xff;
  const b = (colorRef >>> 16) & 0xff;
  return (r << 16) | (g << 8) | b;
}

function emptyCache() {
  const cache = new Array(BLOCK_COUNT);
  for (let i = 0; i < BLOCK_COUNT; ++i) cache[i] = { words: null, dirty: false };
  return cache;
}

export class Screen {
  constructor() {
    this.live = new Uint32Array(WIDTH * HEIGHT);
    this.frame = new Uint32Array(WIDTH * HEIGHT);
    // Canvas bytes of the live picture, kept in step with `live`.
    this.rgba = new Uint8ClampedArray(WIDTH * HEIGHT * 4);
    this.reset(0);
  }

  // Everything back to nothing: empty caches, the frame in the background colour, the live
  // picture in the button face.
  reset(backgroundColorRef) {
    this.osd = emptyCache();
    this.video = emptyCache();
    this.frame.fill(colorRefToRgb(backgroundColorRef));
    this.live.fill(BUTTON_FACE);
    this.copyOut(0, 0, WIDTH, HEIGHT);
  }

  // Block messages as the hub forwards them (u16 identifier, u16 count, then the count pixel
  // words u32 exactly as the PVR sent them, little-endian), stored and then drawn as one update:
  // video blocks into the frame, then the OSD blocks that changed or lie over a changed video
  // block. Returns the changed rectangle of the live picture {x, y, w, h}, or null.
  applyBlocks(view, offset = 0, end = view.byteLength) {
    let p = offset;
    while (p + 4 <= end) {
      const id = view.getUint16(p, true);
      const count = view.getUint16(p + 2, true);
      const next = p + 4 + 4 * count;
      if (next > end) break; // a cut message: nothing more can be read
      const stored = Math.min(count, PIXELS_PER_BLOCK);
      const words = new Uint32Array(stored);
      for (let i = 0; i < stored; ++i) words[i] = view.getUint32(p + 4 + 4 * i, true);
      if (id < BLOCK_COUNT) {
        this.osd[id] = { words, dirty: true };
      } else if (id >= FIRST_VIDEO_BLOCK && id < FIRST_VIDEO_BLOCK + BLOCK_COUNT) {
        const index = id - FIRST_VIDEO_BLOCK;
        this.video[index] = { words, dirty: true };
        // The OSD block over it is drawn again over the new frame content.
        this.osd[index].dirty = true;
      }
      p = next;
    }
    this.redraw(this.video, this.frame, true);
    const touched = this.redraw(this.osd, this.live, false);
    if (touched) this.copyOut(touched.x, touched.y, touched.w, touched.h);
    return touched;
  }

  // The snapshot: u32 background colour, then block messages. Returns the whole picture.
  applySnapshot(view, offset = 0, end = view.byteLength) {
    this.reset(view.getUint32(offset, true));
    this.applyBlocks(view, offset + 4, end);
    this.copyOut(0, 0, WIDTH, HEIGHT);
    return { x: 0, y: 0, w: WIDTH, h: HEIGHT };
  }

  // A live pixel as 0xRRGGBB.
  pixel(x, y) {
    return this.live[y * WIDTH + x];
  }

  redraw(cache, target, intoFrame) {
    let left = WIDTH;
    let top = HEIGHT;
    let right = -1;
    let bottom = -1;
    for (let i = 0; i < BLOCK_COUNT; ++i) {
      const entry = cache[i];
      if (!entry.dirty) continue;
      entry.dirty = false;
      const x0 = BLOCK * (i % BLOCKS_PER_ROW);
      const y0 = BLOCK * Math.floor(i / BLOCKS_PER_ROW);
      const lastRow = this.draw(entry.words, target, intoFrame, x0, y0);
      if (lastRow < 0) continue;
      left = Math.min(left, x0);
      top = Math.min(top, y0);
      right = Math.max(right, x0 + BLOCK - 1);
      bottom = Math.max(bottom, lastRow);
    }
    return right < 0 ? null : { x: left, y: top, w: right - left + 1, h: bottom - top + 1 };
  }

  // Draws one block's runs at (x0, y0); returns the last picture row reached, or -1. Position
  // p counts the block's pixels in row order; runs past its last row fall over the blocks below
  // and are clipped at the picture's bottom edge. A whole-block word covers the block itself,
  // wherever p is. Colour 0 shows the frame; drawn into the frame it leaves the pixel as it is.
  draw(words, target, intoFrame, x0, y0) {
    if (words === null || words.length === 0) return -1;
    const rowsInPicture = HEIGHT - y0;
    const frame = this.frame;
    let p = 0;
    let lastRow = -1;
    for (let w = 0; w < words.length; ++w) {
      const word = words[w];
      const run = word >>> 24;
      const transparent = (word & 0xffffff) === 0;
      const colour = colourOfWord(word);
      const skip = transparent && intoFrame;
      if (run === RUN_WHOLE_BLOCK) {
        if (!skip) {
          for (let r = 0; r < Math.min(BLOCK, rowsInPicture); ++r) {
            const at = (y0 + r) * WIDTH + x0;
            for (let k = 0; k < BLOCK; ++k) target[at + k] = transparent ? frame[at + k] : colour;
          }
        }
        lastRow = Math.max(lastRow, BLOCK - 1);
        p += PIXELS_PER_BLOCK;
        continue;
      }
      const end = p + run + 1;
      const firstRow = p >> 4;
      if (firstRow >= rowsInPicture) {
        p = end;
        continue;
      }
      lastRow = Math.max(lastRow, Math.min((end - 1) >> 4, rowsInPicture - 1));
      if (!skip) {
        for (let q = p; q < end; ++q) {
          const r = q >> 4;
          if (r >= rowsInPicture) break;
          const at = (y0 + r) * WIDTH + x0 + (q & 15);
          target[at] = transparent ? frame[at] : colour;
        }
      }
      p = end;
    }
    return lastRow < 0 ? -1 : Math.min(y0 + lastRow, HEIGHT - 1);
  }

  copyOut(x, y, w, h) {
    const live = this.live;
    const out = this.rgba;
    for (let row = y; row < y + h; ++row) {
      for (let col = x; col < x + w; ++col) {
        const v = live[row * WIDTH + col];
        const o = (row * WIDTH + col) * 4;
        out[o] = v >>> 16;
        out[o + 1] = (v >>> 8) & 0xff;
        out[o + 2] = v & 0xff;
        out[o + 3] = 255;
      }
    }
  }
}
