// What the page is doing and what it tells the user: the wait, the error banner's text and the
// status line. The connection, the chat and the window modes share it.
//
// `activity` names what the status line reports; the line's text follows from it, so nothing
// has to recognise a state by comparing the sentence on screen.

import { computed, readonly, ref } from 'vue';
import { inDesktopShell } from '../bridge.js';
import { failureText } from './failure.js';
import { pageContext } from './pageContext.js';

// The status line of each activity; `checking` names the tool that the answer is consulting.
const STATUS_LINES = {
  welcome: () => 'Your studio, within reach.',
  ready: () => 'Ready when you are.',
  approveInBrowser: () => 'Approve this code in your browser.',
  enterCodeInDashboard: () => 'Open Settings, then Desktop, in the dashboard and enter this code.',
  recovered: () => 'Unfinished question recovered.',
  disconnected: () => 'Connection removed from this device.',
  asking: () => 'Quorvantis is looking into it…',
  checking: (tool) => `Checking ${tool}…`,
  answered: () => 'Your answer is ready.',
  failed: () => 'Needs your attention.',
  dismissed: () => 'Recovery dismissed. New questions use a new billed request.',
};

// Besides a wait and an error, these outcomes are worth the activity card.
const NOTEWORTHY = new Set(['answered', 'recovered']);

export function createPageStatus() {
  // A connect step or a question is under way.
  const busy = ref(false);
  // The error banner's text; empty hides the banner.
  const errorMessage = ref('');
  const activity = ref('welcome');
  const tool = ref('');

  const statusText = computed(() => STATUS_LINES[activity.value](tool.value));
  const hasActivity = computed(
    () => busy.value || errorMessage.value !== '' || NOTEWORTHY.has(activity.value),
  );

  function report(next, toolName = '') {
    if (!Object.hasOwn(STATUS_LINES, next)) throw new Error(`unknown activity ${next}`);
    activity.value = next;
    tool.value = toolName;
  }

  // The banner shows a failed call's text as the back end gave it.
  function showFailure(failure) {
    errorMessage.value = failureText(failure);
  }

  return {
    busy,
    errorMessage,
    activity: readonly(activity),
    statusText,
    hasActivity,
    // Fixed when the page loads: false in an ordinary browser, where the page is a preview.
    inDesktopShell: inDesktopShell(),
    report,
    showFailure,
  };
}

const context = pageContext('page status');

export function providePageStatus() {
  return context.provide(createPageStatus());
}

export const usePageStatus = context.use;
