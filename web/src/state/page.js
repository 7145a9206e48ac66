// The whole state of the page, in one place, with the steps that change it.
//
// App creates one page with createPage() and provides it; every component takes it with
// usePage(). Steps that call the back end go through the shell's page bridge.

import { computed, inject, provide, reactive } from 'vue';
import { inDesktopShell, invoke } from '../bridge.js';
import { defaultApiOrigin, defaultDashboardOrigin } from '../settings.js';
import { PAUSED_KEY, SHOW_BOTH_KEY, loadPreference } from './preferences.js';
import { connectionSteps } from './connection.js';
import { chatSteps } from './chat.js';
import { failureText } from './failure.js';

export const WELCOME_STATUS = 'Your studio, within reach.';
const ANSWER_READY = 'Your answer is ready.';
const QUESTION_RECOVERED = 'Unfinished question recovered.';

function initialState(scope) {
  return {
    expanded: true,
    showSetup: true,
    busy: false,
    errorMessage: '',
    statusText: WELCOME_STATUS,
    mode: 'signin',
    base: defaultApiOrigin,
    dashboard: defaultDashboardOrigin,
    token: '',
    providerKey: '',
    mcpKey: '',
    model: '',
    loginCode: '',
    loginDeadline: null,
    pollTimer: null,
    games: [],
    selectedGameId: '',
    questionDraft: '',
    chatLog: [],
    conversationId: null,
    gameListOpen: false,
    settingsOpen: false,
    hudRequested: false,
    settingsNotice: '',
    showBoth: loadPreference(SHOW_BOTH_KEY, true, scope),
    paused: loadPreference(PAUSED_KEY, false, scope),
    pendingQuestion: null,
    pointerStart: null,
    dragged: false,
    inDesktopShell: inDesktopShell(),
  };
}

export function createPage({ scope = globalThis } = {}) {
  const state = reactive(initialState(scope));
  const page = { state };

  page.hasActivity = computed(
    () =>
      state.busy ||
      state.errorMessage !== '' ||
      state.statusText === ANSWER_READY ||
      state.statusText === QUESTION_RECOVERED,
  );
  page.hud = computed(() => !state.expanded && (state.settingsOpen || state.hudRequested));
  // The four window-mode flags that set_expanded sends, as they stand.
  page.windowFlags = computed(() => ({
    expanded: state.expanded,
    pair: state.showBoth,
    hud: page.hud.value,
    preferences: state.settingsOpen,
  }));

  // Sends the window-mode flags; outside the desktop shell it does nothing.
  page.syncWindow = async () => {
    if (!state.inDesktopShell) return;
    await invoke('set_expanded', { ...page.windowFlags.value });
  };

  Object.assign(page, connectionSteps(page), chatSteps(page));

  // Page start: the window flags, then the saved connection, each after the previous answer.
  // Outside the desktop shell the page is a preview and sends nothing.
  page.start = async () => {
    if (!state.inDesktopShell) return;
    try {
      await page.syncWindow();
      const summary = await invoke('settings');
      if (summary?.connected !== true) return;
      state.base = summary.base;
      state.dashboard = summary.dashboard;
      state.mode = summary.mode;
      state.model = summary.model;
      await page.afterConnect();
    } catch (failure) {
      state.errorMessage = failureText(failure);
    }
  };

  page.dispose = () => page.cancelLogin();

  return page;
}

const PAGE_KEY = Symbol('kolva-page');

export function providePage(page) {
  provide(PAGE_KEY, page);
}

export function usePage() {
  return inject(PAGE_KEY);
}
