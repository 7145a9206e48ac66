// Connection setup: saving a connection or signing in with a device code, the step that follows
// every successful connection, and removing the connection.

import { invoke } from '../bridge.js';
import { failureText } from './failure.js';

const POLL_INTERVAL_MS = 5000;
const PREVIEW_NOTICE = 'Launch the desktop app to connect. This is a visual preview.';
const LOGIN_EXPIRED = 'Login expired. Connect again.';
const RECOVERY_WARNING =
  'This question may already have been charged. Recover it using the same request ID.';
const DISCONNECT_REFUSED = 'Recover or dismiss your unfinished question before disconnecting.';

export function connectionSteps(page) {
  const { state } = page;
  // Counts sign-in attempts, so that the answer of a poll that was under way when its sign-in
  // was cancelled or replaced is dropped instead of scheduling a new poll or connecting.
  let loginAttempt = 0;

  function cancelPollTimer() {
    if (state.pollTimer !== null) clearTimeout(state.pollTimer);
    state.pollTimer = null;
  }

  function schedulePoll() {
    cancelPollTimer();
    state.pollTimer = setTimeout(pollLoginStep, POLL_INTERVAL_MS);
  }

  // Ends a waiting sign-in: no timer left and no answer of a running poll used.
  function cancelLogin() {
    loginAttempt += 1;
    cancelPollTimer();
  }

  async function loadGames() {
    const answer = await invoke('games');
    state.games = Array.isArray(answer?.games) ? answer.games : [];
    state.selectedGameId = state.games[0]?.gameId ?? '';
  }

  // After every successful connection and at start for a saved one. Catches nothing: the step
  // that ran it shows the failure.
  async function afterConnect() {
    await loadGames();
    state.showSetup = false;
    state.loginCode = '';
    page.newChat();
    state.statusText = 'Ready when you are.';
    if (state.mode === 'byok') return;
    const pending = await invoke('pending_request');
    if (pending === null || typeof pending !== 'object') return;
    state.pendingQuestion = {
      question: pending.question,
      gameId: pending.gameId,
      conversationId: pending.conversationId ?? null,
      requestId: pending.requestId,
    };
    state.selectedGameId = pending.gameId;
    state.conversationId = pending.conversationId ?? null;
    state.chatLog = [
      { role: 'user', content: pending.question },
      { role: 'assistant', content: '' },
    ];
    state.statusText = 'Unfinished question recovered.';
    state.errorMessage = RECOVERY_WARNING;
  }

  async function beginLogin() {
    const attempt = ++loginAttempt;
    const code = await invoke('begin_login', { base: state.base, dashboard: state.dashboard });
    if (attempt !== loginAttempt) return;
    state.loginCode = code.code;
    state.loginDeadline = Date.now() + code.expiresIn * 1000;
    schedulePoll();
    state.statusText =
      code.browserOpened === false
        ? 'Open Settings, then Desktop, in the dashboard and enter this code.'
        : 'Approve this code in your browser.';
  }

  async function saveConnection() {
    await invoke('save_connection', {
      connection: {
        base: state.base,
        dashboard: state.dashboard,
        mode: state.mode,
        token: state.token,
        providerKey: state.providerKey,
        mcpKey: state.mcpKey,
        model: state.model,
      },
    });
    state.token = '';
    state.providerKey = '';
    state.mcpKey = '';
    await afterConnect();
  }

  // The submit of the setup form, once the form's own field checks have passed.
  async function connect() {
    if (!state.inDesktopShell) {
      state.errorMessage = PREVIEW_NOTICE;
      return;
    }
    if (state.busy || state.loginCode !== '') return;
    state.busy = true;
    state.errorMessage = '';
    try {
      if (state.mode === 'signin') await beginLogin();
      else await saveConnection();
    } catch (failure) {
      state.errorMessage = failureText(failure);
    } finally {
      state.busy = false;
    }
  }

  // One poll of the device sign-in; the next is scheduled only after this one has answered.
  async function pollLoginStep() {
    state.pollTimer = null;
    if (Date.now() > state.loginDeadline) {
      state.loginCode = '';
      state.errorMessage = LOGIN_EXPIRED;
      return;
    }
    const attempt = loginAttempt;
    try {
      const approved = await invoke('poll_login');
      if (attempt !== loginAttempt) return;
      if (approved === true) await afterConnect();
      else schedulePoll();
    } catch (failure) {
      if (attempt !== loginAttempt) return;
      state.loginCode = '';
      state.errorMessage = failureText(failure);
    }
  }

  // The buttons Disconnect and Cancel connection.
  async function removeConnection() {
    if (state.pendingQuestion !== null) {
      state.errorMessage = DISCONNECT_REFUSED;
      return;
    }
    cancelLogin();
    try {
      await invoke('disconnect');
      state.showSetup = true;
      page.newChat();
      state.loginCode = '';
      state.statusText = 'Connection removed from this device.';
    } catch (failure) {
      state.errorMessage = failureText(failure);
    }
  }

  async function manageAccess() {
    try {
      await invoke('open_dashboard');
    } catch (failure) {
      state.errorMessage = failureText(failure);
    }
  }

  return {
    loadGames,
    afterConnect,
    connect,
    pollLoginStep,
    removeConnection,
    manageAccess,
    cancelLogin,
  };
}
