// Connection setup: the setup form, saving a connection or signing in with a device code, the
// step that follows every successful connection, and removing the connection.

import { onScopeDispose, reactive, ref } from 'vue';
import { invoke } from '../bridge.js';
import { defaultApiOrigin, defaultDashboardOrigin } from '../settings.js';
import { pageContext } from './pageContext.js';

const POLL_INTERVAL_MS = 5000;
const PREVIEW_NOTICE = 'Launch the desktop app to connect. This is a visual preview.';
const LOGIN_EXPIRED = 'Login expired. Connect again.';
const DISCONNECT_REFUSED = 'Recover or dismiss your unfinished question before disconnecting.';

// The setup form's fields. The chat reads its mode too, so the form is made before the chat.
// The secrets stay here only until they are saved.
export function createConnectionForm() {
  return reactive({
    mode: 'signin',
    base: defaultApiOrigin,
    dashboard: defaultDashboardOrigin,
    token: '',
    providerKey: '',
    mcpKey: '',
    model: '',
  });
}

export function createConnection(status, form, chat) {
  const { busy, errorMessage } = status;
  // The panel shows the setup view; false shows the chat view.
  const showSetup = ref(true);
  // The device sign-in code on display; not empty exactly while a sign-in waits for approval.
  const loginCode = ref('');
  // When the shown code expires, in milliseconds since the epoch.
  let loginDeadline = null;
  let pollTimer = null;
  // Counts sign-in attempts, so that the answer of a poll that was under way when its sign-in
  // was cancelled or replaced is dropped instead of scheduling a new poll or connecting.
  let loginAttempt = 0;

  function cancelPollTimer() {
    if (pollTimer !== null) clearTimeout(pollTimer);
    pollTimer = null;
  }

  function schedulePoll() {
    cancelPollTimer();
    pollTimer = setTimeout(pollLoginStep, POLL_INTERVAL_MS);
  }

  // Ends a waiting sign-in: no timer left and no answer of a running poll used.
  function cancelLogin() {
    loginAttempt += 1;
    cancelPollTimer();
  }

  // After every successful connection and at start for a saved one. Catches nothing: the step
  // that ran it shows the failure.
  async function afterConnect() {
    await chat.loadGames();
    showSetup.value = false;
    loginCode.value = '';
    chat.newChat();
    status.report('ready');
    if (form.mode === 'byok') return;
    await chat.restoreUnfinished();
  }

  // At page start: takes up the connection saved on this device, if there is one.
  async function resumeSaved() {
    const summary = await invoke('settings');
    if (summary?.connected !== true) return;
    form.base = summary.base;
    form.dashboard = summary.dashboard;
    form.mode = summary.mode;
    form.model = summary.model;
    await afterConnect();
  }

  async function beginLogin() {
    const attempt = ++loginAttempt;
    const code = await invoke('begin_login', { base: form.base, dashboard: form.dashboard });
    if (attempt !== loginAttempt) return;
    loginCode.value = code.code;
    loginDeadline = Date.now() + code.expiresIn * 1000;
    schedulePoll();
    status.report(code.browserOpened === false ? 'enterCodeInDashboard' : 'approveInBrowser');
  }

  async function saveConnection() {
    // All seven values, also those that the mode does not show; the back end empties those
    // that the mode does not use.
    const { base, dashboard, mode, token, providerKey, mcpKey, model } = form;
    await invoke('save_connection', {
      connection: { base, dashboard, mode, token, providerKey, mcpKey, model },
    });
    form.token = '';
    form.providerKey = '';
    form.mcpKey = '';
    await afterConnect();
  }

  // The submit of the setup form, once the form's own field checks have passed.
  async function connect() {
    if (!status.inDesktopShell) {
      errorMessage.value = PREVIEW_NOTICE;
      return;
    }
    if (busy.value || loginCode.value !== '') return;
    busy.value = true;
    errorMessage.value = '';
    try {
      if (form.mode === 'signin') await beginLogin();
      else await saveConnection();
    } catch (failure) {
      status.showFailure(failure);
    } finally {
      busy.value = false;
    }
  }

  // One poll of the device sign-in; the next is scheduled only after this one has answered.
  async function pollLoginStep() {
    pollTimer = null;
    if (Date.now() > loginDeadline) {
      loginCode.value = '';
      errorMessage.value = LOGIN_EXPIRED;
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
      loginCode.value = '';
      status.showFailure(failure);
    }
  }

  // The buttons Disconnect and Cancel connection.
  async function removeConnection() {
    if (chat.pendingQuestion.value !== null) {
      errorMessage.value = DISCONNECT_REFUSED;
      return;
    }
    cancelLogin();
    try {
      await invoke('disconnect');
      showSetup.value = true;
      chat.newChat();
      loginCode.value = '';
      status.report('disconnected');
    } catch (failure) {
      status.showFailure(failure);
    }
  }

  async function manageAccess() {
    try {
      await invoke('open_dashboard');
    } catch (failure) {
      status.showFailure(failure);
    }
  }

  // When the page goes, a waiting sign-in stops polling.
  onScopeDispose(cancelLogin);

  return {
    form,
    showSetup,
    loginCode,
    resumeSaved,
    connect,
    removeConnection,
    manageAccess,
  };
}

const context = pageContext('connection');

export function provideConnection(status, form, chat) {
  return context.provide(createConnection(status, form, chat));
}

export const useConnection = context.use;
