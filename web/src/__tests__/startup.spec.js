import { afterEach, describe, expect, it } from 'vitest';
import { defaultApiOrigin, defaultDashboardOrigin } from '../settings.js';
import { GAMES, HOSTED_SUMMARY, hostedScript, mountApp, settle } from '../testing/mountApp.js';

let mounted;
afterEach(() => {
  mounted?.wrapper.unmount();
  mounted?.shell?.uninstall();
  mounted = null;
  localStorage.clear();
});

describe('page start', () => {
  const cases = [
    {
      name: 'no saved connection',
      script: { settings: { ok: { connected: false } } },
      calls: ['set_expanded', 'settings'],
      view: '.setup',
      status: 'Your studio, within reach.',
    },
    {
      name: 'saved hosted connection',
      script: {},
      calls: ['set_expanded', 'settings', 'games', 'pending_request'],
      view: '.chat',
      status: 'Ready when you are.',
    },
    {
      name: 'saved byok connection',
      script: { settings: { ok: { ...HOSTED_SUMMARY, mode: 'byok', model: 'claude-x' } } },
      calls: ['set_expanded', 'settings', 'games'],
      view: '.chat',
      status: 'Ready when you are.',
    },
  ];
  for (const c of cases) {
    it(`sends the calls in order: ${c.name}`, async () => {
      mounted = await mountApp(hostedScript(c.script));
      expect(mounted.shell.names()).toEqual(c.calls);
      expect(mounted.wrapper.find(c.view).exists()).toBe(true);
      expect(mounted.wrapper.find('.status').text()).toBe(c.status);
    });
  }

  it('waits for each answer before the next call', async () => {
    mounted = await mountApp({});
    expect(mounted.shell.names()).toEqual(['set_expanded']);
    expect(mounted.shell.calls[0].args).toEqual({
      expanded: true,
      pair: true,
      hud: false,
      preferences: false,
    });
    mounted.shell.answer('set_expanded');
    await settle();
    mounted.shell.answer('settings', HOSTED_SUMMARY);
    await settle();
    expect(mounted.shell.names()).toEqual(['set_expanded', 'settings', 'games']);
    mounted.shell.answer('games', GAMES);
    await settle();
    expect(mounted.shell.names().at(-1)).toBe('pending_request');
  });

  it('sends pair false when one bird was chosen before', async () => {
    localStorage.setItem('kolva-show-both', 'false');
    mounted = await mountApp(hostedScript());
    expect(mounted.shell.calls[0].args.pair).toBe(false);
  });

  // A failing games list leaves the setup view on screen, filled from the saved connection.
  const keptCases = [
    { name: 'hosted', saved: HOSTED_SUMMARY, fields: {} },
    {
      name: 'byok',
      saved: { ...HOSTED_SUMMARY, mode: 'byok', model: 'claude-saved' },
      fields: { '#model': 'claude-saved' },
    },
  ];
  for (const c of keptCases) {
    it(`keeps the setup view with the saved ${c.name} connection when games fails`, async () => {
      mounted = await mountApp(
        hostedScript({ settings: { ok: c.saved }, games: { error: 'Games unavailable.' } }),
      );
      const { wrapper } = mounted;
      expect(wrapper.find('.error').text()).toBe('Games unavailable.');
      expect(wrapper.find('.setup').exists()).toBe(true);
      const fields = { '#base': c.saved.base, '#dashboard': c.saved.dashboard, ...c.fields };
      for (const [selector, value] of Object.entries(fields)) {
        expect(wrapper.find(selector).element.value, selector).toBe(value);
      }
      expect(wrapper.find(`input[value="${c.saved.mode}"]`).element.checked).toBe(true);
    });
  }

  it('stops at a failing call and shows its text', async () => {
    mounted = await mountApp(hostedScript({ set_expanded: { error: 'Window is gone.' } }));
    expect(mounted.shell.names()).toEqual(['set_expanded']);
    expect(mounted.wrapper.find('.error').text()).toBe('Window is gone.');
  });

  it('offers the recovery of an unfinished question found at start', async () => {
    const pending = {
      question: 'Why churn?',
      gameId: 'g-2',
      conversationId: 'c-7',
      requestId: 'r-1',
    };
    mounted = await mountApp(hostedScript({ pending_request: { ok: pending } }));
    const { wrapper } = mounted;
    expect(wrapper.find('.game-picker button').text()).toBe('Deep Roots ▾');
    expect(wrapper.findAll('article p').map((p) => p.text())).toEqual([
      'Why churn?',
      'No answer received.',
    ]);
    expect(wrapper.find('.status').text()).toBe('Unfinished question recovered.');
    expect(wrapper.find('.error').text()).toContain(
      'This question may already have been charged. Recover it using the same request ID.',
    );
    expect(wrapper.find('.error').text()).toContain('Recover same request');
  });
});

describe('in an ordinary browser', () => {
  it('sends nothing and connect shows the preview notice', async () => {
    mounted = await mountApp({}, { shell: false });
    const { wrapper } = mounted;
    expect(wrapper.find('.setup').exists()).toBe(true);
    expect(wrapper.find('input[value="signin"]').element.checked).toBe(true);
    expect(wrapper.find('#base').element.value).toBe(defaultApiOrigin);
    expect(wrapper.find('#dashboard').element.value).toBe(defaultDashboardOrigin);
    expect(wrapper.find('button.primary').text()).toBe('Connect Quorvantis');
    expect(wrapper.find('.status').text()).toBe('Your studio, within reach.');
    await wrapper.find('form').trigger('submit');
    expect(wrapper.find('.error').text()).toBe(
      'Launch the desktop app to connect. This is a visual preview.',
    );
    expect(globalThis.webkit).toBeUndefined();
  });
});
