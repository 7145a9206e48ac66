import { describe, expect, it } from 'vitest';
import { effectScope, nextTick } from 'vue';
import { createPageStatus } from '../pageStatus.js';
import { createWindowModes } from '../windowModes.js';

// A page's status and window modes, with the watches running until stop().
function windowModes() {
  const scope = effectScope();
  const status = createPageStatus();
  const modes = scope.run(() => createWindowModes(status));
  return { status, modes, stop: () => scope.stop() };
}

// Sets the refs that a case names: the window modes' own, the status's wait and error, and
// `activity`, reported as the status line.
function change({ status, modes }, values) {
  for (const [name, value] of Object.entries(values)) {
    if (name === 'activity') status.report(value);
    else (Object.hasOwn(modes, name) ? modes : status)[name].value = value;
  }
}

describe('derived values', () => {
  const hudCases = [
    { name: 'expanded with the popover', change: { settingsOpen: true }, hud: false },
    { name: 'collapsed', change: { expanded: false }, hud: false },
    { name: 'collapsed with the card', change: { expanded: false, hudRequested: true }, hud: true },
    {
      name: 'collapsed with the popover',
      change: { expanded: false, settingsOpen: true },
      hud: true,
    },
  ];
  for (const c of hudCases) {
    it(`hud: ${c.name}`, () => {
      const page = windowModes();
      try {
        change(page, c.change);
        const { modes } = page;
        expect(modes.hud.value).toBe(c.hud);
        expect(modes.windowFlags.value).toEqual({
          expanded: modes.expanded.value,
          pair: true,
          hud: c.hud,
          preferences: modes.settingsOpen.value,
        });
      } finally {
        page.stop();
      }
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
      steps: [[{ activity: 'ready' }, false]],
    },
    {
      name: 'a hidden card stays hidden while the activity only changes its kind',
      steps: [
        [{ busy: true }, true],
        ['hide', false],
        [{ errorMessage: 'Service failed.' }, false],
        [{ busy: false }, false],
        [{ errorMessage: '', activity: 'answered' }, false],
      ],
    },
    {
      name: 'a hidden card is asked for again at the next start of activity',
      steps: [
        [{ errorMessage: 'Service failed.' }, true],
        ['hide', false],
        [{ errorMessage: '' }, false],
        [{ activity: 'recovered' }, true],
      ],
    },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const page = windowModes();
      try {
        for (const [index, [values, wanted]] of c.steps.entries()) {
          if (values === 'hide') page.modes.hudRequested.value = false;
          else change(page, values);
          await nextTick();
          expect(page.modes.hudRequested.value, `after step ${index + 1}`).toBe(wanted);
        }
      } finally {
        page.stop();
      }
    });
  }
});
