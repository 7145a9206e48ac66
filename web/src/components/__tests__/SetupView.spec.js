import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hostedTokenPrefix, mcpKeyPrefix } from '../../settings.js';
import { hostedScript, mountApp, settle } from '../../testing/mountApp.js';

const NOT_CONNECTED = { settings: { ok: { connected: false } } };
let mounted;

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  mounted?.wrapper.unmount();
  mounted?.shell.uninstall();
  mounted = null;
  vi.useRealTimers();
});

async function chooseMode(wrapper, mode) {
  await wrapper.find(`input[value="${mode}"]`).setValue(true);
}

async function submit(wrapper) {
  await wrapper.find('.setup form').trigger('submit');
  await settle();
}

describe('saving a connection', () => {
  it('keeps typed values across mode switches, sends all seven and clears the secrets', async () => {
    mounted = await mountApp(hostedScript({ ...NOT_CONNECTED, save_connection: { ok: null } }));
    const { wrapper, shell } = mounted;
    await chooseMode(wrapper, 'key');
    expect(wrapper.find('#token').attributes('placeholder')).toBe(`${hostedTokenPrefix}…`);
    await wrapper.find('#token').setValue('qvt_live_typed');
    await chooseMode(wrapper, 'byok');
    expect(wrapper.find('#mcp').attributes('placeholder')).toBe(`${mcpKeyPrefix}…`);
    await wrapper.find('#provider').setValue('sk-provider');
    await wrapper.find('#mcp').setValue('qv_mcp_typed');
    await wrapper.find('#model').setValue('claude-model');
    await chooseMode(wrapper, 'key');
    expect(wrapper.find('#token').element.value).toBe('qvt_live_typed');
    await chooseMode(wrapper, 'byok');
    expect(wrapper.find('#provider').element.value).toBe('sk-provider');
    expect(wrapper.find('button.primary').text()).toBe('Save connection');

    await submit(wrapper);
    expect(shell.callsOf('save_connection')[0].args).toEqual({
      connection: {
        base: 'https://api.quorvantis.io',
        dashboard: 'https://app.quorvantis.io',
        mode: 'byok',
        token: 'qvt_live_typed',
        providerKey: 'sk-provider',
        mcpKey: 'qv_mcp_typed',
        model: 'claude-model',
      },
    });
    // The wait's start and end also resend the window flags (the change watch).
    expect(
      shell
        .names()
        .filter((name) => name !== 'set_expanded')
        .slice(-2),
    ).toEqual(['save_connection', 'games']);
    expect(wrapper.find('.chat').exists()).toBe(true);
    expect(wrapper.find('.badge').text()).toBe('Your AI + MCP');
    expect(wrapper.find('.status').text()).toBe('Ready when you are.');
  });

  it('after a disconnect shows the mode, origins and model with the secrets empty', async () => {
    const saved = {
      connected: true,
      base: 'https://api.a.test',
      dashboard: 'https://app.a.test',
      mode: 'key',
      model: '',
    };
    mounted = await mountApp(
      hostedScript({
        settings: { ok: saved },
        save_connection: { ok: null },
        disconnect: { ok: null },
      }),
    );
    const { wrapper, shell } = mounted;
    await wrapper.findAll('footer button')[2].trigger('click');
    await settle();
    expect(shell.names().at(-1)).toBe('disconnect');
    expect(wrapper.find('.status').text()).toBe('Connection removed from this device.');
    await chooseMode(wrapper, 'byok');
    await wrapper.find('#provider').setValue('sk-secret');
    await wrapper.find('#mcp').setValue('qv_mcp_secret');
    await wrapper.find('#model').setValue('model-b');
    await submit(wrapper);
    await wrapper.findAll('footer button')[2].trigger('click');
    await settle();

    expect(wrapper.find('.setup').exists()).toBe(true);
    expect(wrapper.find('input[value="byok"]').element.checked).toBe(true);
    expect(wrapper.find('#base').element.value).toBe('https://api.a.test');
    expect(wrapper.find('#dashboard').element.value).toBe('https://app.a.test');
    expect(wrapper.find('#model').element.value).toBe('model-b');
    expect(wrapper.find('#provider').element.value).toBe('');
    expect(wrapper.find('#mcp').element.value).toBe('');
    await chooseMode(wrapper, 'key');
    expect(wrapper.find('#token').element.value).toBe('');
  });

  it('keeps the secrets when the save fails and shows the text', async () => {
    mounted = await mountApp(
      hostedScript({ ...NOT_CONNECTED, save_connection: { error: 'Token is not valid.' } }),
    );
    const { wrapper } = mounted;
    await chooseMode(wrapper, 'key');
    await wrapper.find('#token').setValue('qvt_live_x');
    await submit(wrapper);
    expect(wrapper.find('.error').text()).toBe('Token is not valid.');
    expect(wrapper.find('#token').element.value).toBe('qvt_live_x');
    expect(wrapper.find('button.primary').attributes('disabled')).toBeUndefined();
  });

  it('disables the modes and reads Connecting… while the save runs', async () => {
    mounted = await mountApp(hostedScript(NOT_CONNECTED));
    const { wrapper, shell } = mounted;
    await chooseMode(wrapper, 'key');
    await wrapper.find('#token').setValue('qvt_live_x');
    await submit(wrapper);
    expect(wrapper.find('button.primary').text()).toBe('Connecting…');
    expect(wrapper.find('button.primary').attributes('disabled')).toBeDefined();
    expect(wrapper.find('fieldset.modes').attributes('disabled')).toBeDefined();
    shell.answer('save_connection');
    await settle();
    expect(wrapper.find('.chat').exists()).toBe(true);
  });
});

describe('each mode', () => {
  const HOSTED = "Hosted questions use your studio's AI allowance and prepaid balance.";
  const BYOK = 'Your question and retrieved studio data go to your provider.';
  const cases = [
    { mode: 'signin', shown: [HOSTED], submit: 'Connect Quorvantis' },
    { mode: 'key', shown: [HOSTED], submit: 'Save connection' },
    { mode: 'byok', shown: [BYOK], submit: 'Save connection' },
  ];
  for (const c of cases) {
    it(`in mode ${c.mode} tells only what applies to it and names its submit`, async () => {
      mounted = await mountApp(hostedScript(NOT_CONNECTED));
      const { wrapper } = mounted;
      // From another mode first, so that the print shown is the chosen mode's own.
      await chooseMode(wrapper, c.mode === 'byok' ? 'key' : 'byok');
      await chooseMode(wrapper, c.mode);
      const prints = wrapper.findAll('.setup p.fine').map((p) => p.text());
      expect(prints).toHaveLength(c.shown.length);
      c.shown.forEach((start, index) => expect(prints[index]).toContain(start));
      expect(wrapper.find('button.primary').text()).toBe(c.submit);
    });
  }
});

describe('device sign-in', () => {
  function login(browserOpened, expiresIn = 600) {
    return { ok: { code: 'WXYZ-1234', expiresIn, browserOpened } };
  }

  const statusCases = [
    { name: 'browser opened', browserOpened: true, text: 'Approve this code in your browser.' },
    {
      name: 'browser not opened',
      browserOpened: false,
      text: 'Open Settings, then Desktop, in the dashboard and enter this code.',
    },
  ];
  for (const c of statusCases) {
    it(`shows the code and its hint: ${c.name}`, async () => {
      mounted = await mountApp(
        hostedScript({ ...NOT_CONNECTED, begin_login: login(c.browserOpened) }),
      );
      const { wrapper, shell } = mounted;
      await submit(wrapper);
      expect(shell.callsOf('begin_login')[0].args).toEqual({
        base: 'https://api.quorvantis.io',
        dashboard: 'https://app.quorvantis.io',
      });
      expect(wrapper.find('.status').text()).toBe(c.text);
      expect(wrapper.find('.login-code').text()).toBe('Match this code in your browserWXYZ-1234');
      expect(wrapper.find('button.primary').text()).toBe('Waiting for approval…');
      expect(wrapper.find('button.primary').attributes('disabled')).toBeDefined();
      expect(wrapper.find('fieldset.modes').attributes('disabled')).toBeDefined();
      expect(wrapper.find('#base').attributes('disabled')).toBeDefined();
      expect(wrapper.find('#dashboard').attributes('disabled')).toBeDefined();
    });
  }

  it('polls 5 s after each answer, one at a time, and connects on approval', async () => {
    mounted = await mountApp(hostedScript({ ...NOT_CONNECTED, begin_login: login(true) }));
    const { wrapper, shell } = mounted;
    await submit(wrapper);
    const polls = () => shell.callsOf('poll_login').length;
    await vi.advanceTimersByTimeAsync(4999);
    expect(polls()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(polls()).toBe(1);
    await vi.advanceTimersByTimeAsync(30000);
    expect(polls()).toBe(1);
    shell.answer('poll_login', false);
    await settle();
    await vi.advanceTimersByTimeAsync(4999);
    expect(polls()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(polls()).toBe(2);
    shell.answer('poll_login', true);
    await settle();
    expect(shell.names().slice(-2)).toEqual(['games', 'pending_request']);
    expect(wrapper.find('.chat').exists()).toBe(true);
    expect(wrapper.find('.login-code').exists()).toBe(false);
  });

  it('sends no poll after the deadline and tells the code expired', async () => {
    mounted = await mountApp(
      hostedScript({ ...NOT_CONNECTED, begin_login: login(true, 12), poll_login: { ok: false } }),
    );
    const { wrapper, shell } = mounted;
    await submit(wrapper);
    await vi.advanceTimersByTimeAsync(10000);
    expect(shell.callsOf('poll_login')).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(5000);
    expect(wrapper.find('.error').text()).toBe('Login expired. Connect again.');
    expect(wrapper.find('.login-code').exists()).toBe(false);
    expect(wrapper.find('button.primary').text()).toBe('Connect Quorvantis');
    await vi.advanceTimersByTimeAsync(60000);
    expect(shell.callsOf('poll_login')).toHaveLength(2);
  });

  it('stops polling when a poll fails', async () => {
    mounted = await mountApp(
      hostedScript({
        ...NOT_CONNECTED,
        begin_login: login(true),
        poll_login: { error: 'Sign-in was refused.' },
      }),
    );
    const { wrapper, shell } = mounted;
    await submit(wrapper);
    await vi.advanceTimersByTimeAsync(5000);
    await settle();
    expect(wrapper.find('.error').text()).toBe('Sign-in was refused.');
    expect(wrapper.find('.login-code').exists()).toBe(false);
    await vi.advanceTimersByTimeAsync(60000);
    expect(shell.callsOf('poll_login')).toHaveLength(1);
  });

  it('shows no code and starts no poll when begin_login fails', async () => {
    mounted = await mountApp(
      hostedScript({ ...NOT_CONNECTED, begin_login: { error: 'Origin refused.' } }),
    );
    const { wrapper, shell } = mounted;
    await submit(wrapper);
    expect(wrapper.find('.error').text()).toBe('Origin refused.');
    expect(wrapper.find('.login-code').exists()).toBe(false);
    await vi.advanceTimersByTimeAsync(60000);
    expect(shell.callsOf('poll_login')).toHaveLength(0);
  });

  it('cancel connection disconnects, and a poll still under way is not used', async () => {
    mounted = await mountApp(
      hostedScript({ ...NOT_CONNECTED, begin_login: login(true), disconnect: { ok: null } }),
    );
    const { wrapper, shell } = mounted;
    await submit(wrapper);
    await vi.advanceTimersByTimeAsync(5000);
    expect(shell.callsOf('poll_login')).toHaveLength(1);
    await wrapper.find('button.cancel-login').trigger('click');
    await settle();
    expect(shell.names().at(-1)).toBe('disconnect');
    expect(wrapper.find('.login-code').exists()).toBe(false);
    expect(wrapper.find('.status').text()).toBe('Connection removed from this device.');
    shell.answer('poll_login', true);
    await settle();
    await vi.advanceTimersByTimeAsync(60000);
    expect(shell.names().at(-1)).toBe('disconnect');
    expect(wrapper.find('.setup').exists()).toBe(true);
  });

  it('cancels the poll timer when the page goes away', async () => {
    mounted = await mountApp(hostedScript({ ...NOT_CONNECTED, begin_login: login(true) }));
    await submit(mounted.wrapper);
    mounted.wrapper.unmount();
    await vi.advanceTimersByTimeAsync(60000);
    expect(mounted.shell.callsOf('poll_login')).toHaveLength(0);
    mounted.shell.uninstall();
    mounted = null;
  });
});

describe('disconnect', () => {
  it('is refused while a hosted question is unfinished and sends nothing', async () => {
    const pending = { question: 'Q', gameId: 'g-1', conversationId: null, requestId: 'r-9' };
    mounted = await mountApp(hostedScript({ pending_request: { ok: pending } }));
    const { wrapper, shell } = mounted;
    const before = shell.calls.length;
    await wrapper.findAll('footer button')[2].trigger('click');
    await settle();
    expect(wrapper.find('.error').text()).toContain(
      'Recover or dismiss your unfinished question before disconnecting.',
    );
    expect(shell.calls).toHaveLength(before);
    expect(wrapper.find('.chat').exists()).toBe(true);
  });

  it('leaves everything as it was when disconnect fails', async () => {
    mounted = await mountApp(
      hostedScript({ disconnect: { error: 'Credential store is locked.' } }),
    );
    const { wrapper } = mounted;
    await wrapper.findAll('footer button')[2].trigger('click');
    await settle();
    expect(wrapper.find('.error').text()).toBe('Credential store is locked.');
    expect(wrapper.find('.chat').exists()).toBe(true);
  });
});

describe('Manage access', () => {
  // A failure shows as text alone, whether the back end answered it or page code threw it.
  const cases = [
    { name: "the back end's text", outcome: { error: 'Could not open the browser.' } },
    {
      name: 'an error thrown on the way',
      outcome: () => {
        throw new TypeError('Could not open the browser.');
      },
    },
  ];
  for (const c of cases) {
    it(`opens the dashboard and shows a failure: ${c.name}`, async () => {
      mounted = await mountApp(hostedScript({ open_dashboard: c.outcome }));
      const { wrapper, shell } = mounted;
      await wrapper.findAll('footer button')[1].trigger('click');
      await settle();
      expect(shell.names().at(-1)).toBe('open_dashboard');
      expect(wrapper.find('.error').text()).toBe('Could not open the browser.');
    });
  }
});
