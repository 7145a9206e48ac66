import { describe, expect, it } from 'vitest';
import { createPage } from '../page.js';

describe('derived values', () => {
  const activityCases = [
    { name: 'nothing going on', change: {}, activity: false },
    { name: 'busy', change: { busy: true }, activity: true },
    { name: 'an error', change: { errorMessage: 'x' }, activity: true },
    { name: 'an answer ready', change: { statusText: 'Your answer is ready.' }, activity: true },
    { name: 'a question recovered', change: { statusText: 'Unfinished question recovered.' }, activity: true },
    { name: 'another status', change: { statusText: 'Ready when you are.' }, activity: false },
  ];
  for (const c of activityCases) {
    it(`hasActivity: ${c.name}`, () => {
      const page = createPage();
      Object.assign(page.state, c.change);
      expect(page.hasActivity.value).toBe(c.activity);
    });
  }

  const hudCases = [
    { name: 'expanded with the popover', change: { settingsOpen: true }, hud: false },
    { name: 'collapsed', change: { expanded: false }, hud: false },
    { name: 'collapsed with the card', change: { expanded: false, hudRequested: true }, hud: true },
    { name: 'collapsed with the popover', change: { expanded: false, settingsOpen: true }, hud: true },
  ];
  for (const c of hudCases) {
    it(`hud: ${c.name}`, () => {
      const page = createPage();
      Object.assign(page.state, c.change);
      expect(page.hud.value).toBe(c.hud);
      expect(page.windowFlags.value).toEqual({
        expanded: page.state.expanded,
        pair: true,
        hud: c.hud,
        preferences: page.state.settingsOpen,
      });
    });
  }
});
