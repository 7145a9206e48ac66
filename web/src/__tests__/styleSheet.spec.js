// @vitest-environment node
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

const css = readFileSync(new URL('../style.css', import.meta.url), 'utf8').replace(
  /\/\*[\s\S]*?\*\//g,
  '',
);

describe('the style sheet', () => {
  const absent = [
    { name: 'custom properties', pattern: /--[\w-]+\s*:|var\(/ },
    { name: 'web fonts', pattern: /@font-face|@import|url\(/ },
    { name: 'transitions', pattern: /transition/ },
    {
      name: 'animations outside the reduced-motion switch',
      pattern: /@keyframes|animation[\w-]*\s*:(?!\s*none !important)/,
    },
  ];
  for (const c of absent) {
    it(`has no ${c.name}`, () => {
      expect(css).not.toMatch(c.pattern);
    });
  }

  it('switches every animation off under reduced motion', () => {
    const block = css.match(/@media \(prefers-reduced-motion: reduce\) \{([\s\S]*?)\n\}/);
    expect(block).not.toBeNull();
    expect(block[1]).toMatch(
      /\*,\s*\*::before,\s*\*::after\s*\{\s*animation: none !important;\s*\}/,
    );
  });
});
