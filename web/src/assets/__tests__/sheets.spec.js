// @vitest-environment node
import { readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { PNG } from 'pngjs';

const folder = fileURLToPath(new URL('../kolvas/', import.meta.url));
const BIRDS = ['vessik', 'lorrin'];
const ACTIONS = ['idle', 'look', 'reaction', 'hop', 'flight', 'stretch'];
const FRAME = 384;

function chunkTypes(bytes) {
  const types = [];
  for (let at = 8; at < bytes.length; ) {
    const length = bytes.readUInt32BE(at);
    types.push(bytes.toString('latin1', at + 4, at + 8));
    at += 12 + length;
  }
  return types;
}

// Pixels of one frame that are clearly drawn, and whether the frame's outer edge is clear.
function frameCoverage(png, index) {
  const x0 = (index % 4) * FRAME;
  const y0 = Math.floor(index / 4) * FRAME;
  let opaque = 0;
  let edgeClear = true;
  for (let y = 0; y < FRAME; y += 1) {
    for (let x = 0; x < FRAME; x += 1) {
      const alpha = png.data[((y0 + y) * png.width + x0 + x) * 4 + 3];
      if (alpha > 200) opaque += 1;
      if (alpha !== 0 && (x === 0 || y === 0 || x === FRAME - 1 || y === FRAME - 1)) edgeClear = false;
    }
  }
  return { opaque, edgeClear };
}

describe('sprite sheets', () => {
  it('are exactly the twelve sheets of the two birds', () => {
    const expected = BIRDS.flatMap((bird) => ACTIONS.map((action) => `${bird}-${action}.png`)).sort();
    expect(readdirSync(folder).filter((name) => name.endsWith('.png')).sort()).toEqual(expected);
  });

  for (const bird of BIRDS) {
    for (const action of ACTIONS) {
      it(`${bird}-${action} decodes to 1536 x 768 RGBA with a bird in every frame`, () => {
        const bytes = readFileSync(`${folder}${bird}-${action}.png`);
        const png = PNG.sync.read(bytes);
        expect([png.width, png.height]).toEqual([1536, 768]);
        // Colour type 6 is RGBA, 8 bits a channel, not interlaced.
        expect([bytes[24], bytes[25], bytes[28]]).toEqual([8, 6, 0]);
        expect(chunkTypes(bytes)).toContain('pHYs');
        for (let frame = 0; frame < 8; frame += 1) {
          const { opaque, edgeClear } = frameCoverage(png, frame);
          // A bird covers a good part of its frame, and the background around it is clear.
          expect(opaque, `frame ${frame}`).toBeGreaterThan(FRAME * FRAME * 0.15);
          expect(opaque, `frame ${frame}`).toBeLessThan(FRAME * FRAME * 0.7);
          expect(edgeClear, `frame ${frame}`).toBe(true);
        }
      });
    }
  }
});
