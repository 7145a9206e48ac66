// Mounts the whole page against a fake shell, as the desktop shell would load it.
import { mount } from '@vue/test-utils';
import App from '../App.vue';
import { installFakeShell } from './fakeShell.js';

// Lets every answered call and the steps awaiting it run; timers stay where they are.
export async function settle() {
  for (let i = 0; i < 50; i += 1) await Promise.resolve();
}

export const HOSTED_SUMMARY = {
  connected: true,
  base: 'https://api.example.test',
  dashboard: 'https://app.example.test',
  mode: 'key',
  model: '',
};

export const GAMES = {
  games: [
    { gameId: 'g-1', name: 'Skyward', environment: 'staging' },
    { gameId: 'g-2', name: 'Deep Roots' },
  ],
};

// A saved hosted connection with two games and no unfinished question, unless `script` says
// otherwise.
export function hostedScript(script = {}) {
  return {
    set_expanded: { ok: null },
    settings: { ok: HOSTED_SUMMARY },
    games: { ok: GAMES },
    pending_request: { ok: null },
    ...script,
  };
}

export async function mountApp(script, { shell = true } = {}) {
  const fake = shell ? installFakeShell(script) : null;
  const wrapper = mount(App, { attachTo: document.body });
  await settle();
  return { wrapper, shell: fake };
}
