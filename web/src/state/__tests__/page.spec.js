import { describe, expect, it } from 'vitest';
import { effectScope, nextTick } from 'vue';
import { createPage } from '../page.js';
import { useWindowModes } from '../windowModes.js';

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

describe('the card request', () => {
  // Each step changes the state, lets the watch run, and names hudRequested afterwards. `hide`
  // stands for the Activity button taking the request back.
  const cases = [
    {
      name: 'a wait starting asks for the card, and its end keeps the request',
      steps: [
        [{ busy: true }, true],
        [{ busy: false }, true],
      ],
    },
    {
      name: 'a status that is not activity asks for nothing',
      steps: [[{ statusText: 'Ready when you are.' }, false]],
    },
    {
      name: 'a hidden card stays hidden while the activity only changes its kind',
      steps: [
        [{ busy: true }, true],
        ['hide', false],
        [{ errorMessage: 'Service failed.' }, false],
        [{ busy: false }, false],
        [{ errorMessage: '', statusText: 'Your answer is ready.' }, false],
      ],
    },
    {
      name: 'a hidden card is asked for again at the next start of activity',
      steps: [
        [{ errorMessage: 'Service failed.' }, true],
        ['hide', false],
        [{ errorMessage: '' }, false],
        [{ statusText: 'Unfinished question recovered.' }, true],
      ],
    },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const scope = effectScope();
      const page = scope.run(() => useWindowModes(createPage()));
      try {
        for (const [index, [change, wanted]] of c.steps.entries()) {
          if (change === 'hide') page.state.hudRequested = false;
          else Object.assign(page.state, change);
          await nextTick();
          expect(page.state.hudRequested, `after step ${index + 1}`).toBe(wanted);
        }
      } finally {
        scope.stop();
      }
    });
  }
});
