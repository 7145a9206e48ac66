import { describe, expect, it } from 'vitest';
import { restDelay } from '../kolvaSprites.js';

describe('the rest delay', () => {
  // The random part is drawn from [0, 1) and spread over eight seconds above the fixed part.
  const cases = [
    { random: 0, vessik: 12000, lorrin: 18000 },
    { random: 0.25, vessik: 14000, lorrin: 20000 },
    { random: 0.5, vessik: 16000, lorrin: 22000 },
    { random: 0.999999, vessik: 19999.992, lorrin: 25999.992 },
  ];
  for (const c of cases) {
    for (const bird of ['vessik', 'lorrin']) {
      it(`${bird} with a random draw of ${c.random}`, () => {
        expect(restDelay(bird, () => c.random)).toBeCloseTo(c[bird], 6);
      });
    }
  }

  it('stays below the top of its range with the real random source', () => {
    const delays = Array.from({ length: 2000 }, () => restDelay('vessik'));
    expect(Math.min(...delays)).toBeGreaterThanOrEqual(12000);
    expect(Math.max(...delays)).toBeLessThan(20000);
    // Drawn across the range, not stuck at one end of it.
    expect(Math.max(...delays) - Math.min(...delays)).toBeGreaterThan(7000);
  });
});
