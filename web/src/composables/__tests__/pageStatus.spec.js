import { describe, expect, it } from 'vitest';
import { createPageStatus } from '../pageStatus.js';

describe('hasActivity', () => {
  const activityCases = [
    { name: 'nothing going on', change: {}, activity: false },
    { name: 'busy', change: { busy: true }, activity: true },
    { name: 'an error', change: { errorMessage: 'x' }, activity: true },
    { name: 'an answer ready', change: { activity: 'answered' }, activity: true },
    { name: 'a question recovered', change: { activity: 'recovered' }, activity: true },
    { name: 'another status', change: { activity: 'ready' }, activity: false },
  ];
  for (const c of activityCases) {
    it(c.name, () => {
      const status = createPageStatus();
      for (const [name, value] of Object.entries(c.change)) {
        if (name === 'activity') status.report(value);
        else status[name].value = value;
      }
      expect(status.hasActivity.value).toBe(c.activity);
    });
  }
});
