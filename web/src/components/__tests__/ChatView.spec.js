import { afterEach, describe, expect, it } from 'vitest';
import { HOSTED_SUMMARY, hostedScript, mountApp, settle } from '../../testing/mountApp.js';

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const BYOK = { settings: { ok: { ...HOSTED_SUMMARY, mode: 'byok', model: 'm' } } };
let mounted;

afterEach(() => {
  mounted?.wrapper.unmount();
  mounted?.shell.uninstall();
  mounted = null;
});

async function type(wrapper, text) {
  await wrapper.find('#question').setValue(text);
}

async function askQuestion(wrapper, text) {
  await type(wrapper, text);
  await wrapper.find('form.composer').trigger('submit');
  await settle();
}

const answers = (wrapper) =>
  wrapper.findAll('article').map((a) => [a.classes()[0], a.find('p').text()]);
const button = (wrapper, text) => wrapper.findAll('button').find((b) => b.text() === text);
const banner = (wrapper) => wrapper.find('.error');

describe('hosted questions', () => {
  it('sends conversationId null first, then the one that done gave, each with a new request ID', async () => {
    mounted = await mountApp(hostedScript({ clear_pending: { ok: null } }));
    const { wrapper, shell } = mounted;
    await askQuestion(wrapper, '  Why do players quit?  ');
    const first = shell.callsOf('hosted_chat')[0].args;
    expect(first).toMatchObject({
      question: 'Why do players quit?',
      gameId: 'g-1',
      conversationId: null,
    });
    expect(first.requestId).toMatch(UUID_V4);
    expect(first.events).toEqual({ __channel: expect.any(Number) });
    expect(wrapper.find('#question').element.value).toBe('');
    expect(wrapper.find('#question').attributes('disabled')).toBeDefined();
    expect(wrapper.find('form.composer button').text()).toBe('Working…');
    expect(answers(wrapper)).toEqual([
      ['user', 'Why do players quit?'],
      ['assistant', 'Thinking…'],
    ]);

    shell.answer('hosted_chat', null, [
      { type: 'text_delta', text: 'Mostly ' },
      { type: 'tool_call', summary: 'retention' },
      { type: 'text_delta', text: 'level 3.' },
      { type: 'done', conversationId: 'conv-1' },
    ]);
    await settle();
    expect(shell.callsOf('clear_pending')[0].args).toEqual({ requestId: first.requestId });
    expect(answers(wrapper)[1]).toEqual(['assistant', 'Mostly level 3.']);
    expect(wrapper.find('.status').text()).toBe('Your answer is ready.');

    await askQuestion(wrapper, 'And on level 4?');
    const second = shell.callsOf('hosted_chat')[1].args;
    expect(second.conversationId).toBe('conv-1');
    expect(second.requestId).toMatch(UUID_V4);
    expect(second.requestId).not.toBe(first.requestId);
  });

  it('shows the tool activity in the status line while the answer streams', async () => {
    mounted = await mountApp(hostedScript());
    const { wrapper, shell } = mounted;
    await askQuestion(wrapper, 'Q');
    expect(wrapper.find('.status').text()).toBe('Quorvantis is looking into it…');
    shell.send('hosted_chat', 0, { type: 'tool_start', summary: '', tool: 'playtest notes' });
    await settle();
    expect(wrapper.find('.status').text()).toBe('Checking playtest notes…');
  });

  it('hands channel messages over in number order, also after the answer', async () => {
    mounted = await mountApp(hostedScript({ clear_pending: { ok: null } }));
    const { wrapper, shell } = mounted;
    await askQuestion(wrapper, 'Q');
    shell.send('hosted_chat', 1, { type: 'text_delta', text: 'b' });
    shell.send('hosted_chat', 3, { type: 'text_delta', text: 'd' });
    await settle();
    expect(answers(wrapper)[1][1]).toBe('Thinking…');
    shell.send('hosted_chat', 0, { type: 'text_delta', text: 'a' });
    await settle();
    expect(answers(wrapper)[1][1]).toBe('ab');
    shell.answer('hosted_chat', null);
    await settle();
    shell.end('hosted_chat', 4);
    shell.send('hosted_chat', 2, { type: 'text_delta', text: 'c' });
    shell.send('hosted_chat', 2, { type: 'text_delta', text: 'again' });
    await settle();
    expect(answers(wrapper)[1][1]).toBe('abcd');
  });

  it('recovers with the same request, clearing the partial answer', async () => {
    mounted = await mountApp(hostedScript({ clear_pending: { ok: null } }));
    const { wrapper, shell } = mounted;
    await askQuestion(wrapper, 'Q');
    shell.fail('hosted_chat', 'Connection failed.', [{ type: 'text_delta', text: 'partial' }]);
    await settle();
    expect(answers(wrapper)).toEqual([
      ['user', 'Q'],
      ['assistant', 'partial'],
    ]);
    expect(banner(wrapper).text()).toContain('Connection failed.');
    expect(banner(wrapper).text()).toContain(
      'Dismissing does not refund an operation. A new question may be charged separately.',
    );
    expect(wrapper.find('.status').text()).toBe('Needs your attention.');
    await type(wrapper, 'another');
    expect(wrapper.find('form.composer button').attributes('disabled')).toBeDefined();
    expect(button(wrapper, 'New chat').attributes('disabled')).toBeDefined();
    expect(wrapper.find('.game-picker button').attributes('disabled')).toBeDefined();
    expect(shell.callsOf('clear_pending')).toHaveLength(0);

    await button(wrapper, 'Recover same request').trigger('click');
    await settle();
    expect(answers(wrapper)).toEqual([
      ['user', 'Q'],
      ['assistant', 'Thinking…'],
    ]);
    const [first, again] = shell.callsOf('hosted_chat').map((c) => c.args);
    expect({ ...again, events: null }).toEqual({ ...first, events: null });
    shell.answer('hosted_chat', null, [{ type: 'text_delta', text: 'whole answer' }]);
    await settle();
    expect(answers(wrapper)).toEqual([
      ['user', 'Q'],
      ['assistant', 'whole answer'],
    ]);
    expect(shell.callsOf('clear_pending')[0].args).toEqual({ requestId: first.requestId });
    expect(banner(wrapper).exists()).toBe(false);
  });

  it('offers recovery when clear_pending fails after a good answer', async () => {
    mounted = await mountApp(
      hostedScript({ clear_pending: { error: 'Could not clear the stored question.' } }),
    );
    const { wrapper, shell } = mounted;
    await askQuestion(wrapper, 'Q');
    shell.answer('hosted_chat', null, [{ type: 'text_delta', text: 'answer' }]);
    await settle();
    expect(answers(wrapper)[1]).toEqual(['assistant', 'answer']);
    expect(banner(wrapper).text()).toContain('Could not clear the stored question.');
    expect(button(wrapper, 'Recover same request')).toBeDefined();
    expect(wrapper.find('.status').text()).toBe('Needs your attention.');
  });

  // The command's failure may come before or after the channel's error event; the banner keeps
  // the text it took last.
  const STOPPED = 'The analyst stopped.';
  const FAILED = 'Service failed.';
  const steps = {
    event: (shell) => shell.send('hosted_chat', 0, { type: 'error', error: STOPPED }),
    failure: (shell) => shell.fail('hosted_chat', FAILED),
  };
  const lastTextCases = [
    { order: ['event', 'failure'], texts: [STOPPED, FAILED] },
    { order: ['failure', 'event'], texts: [FAILED, STOPPED] },
  ];
  for (const c of lastTextCases) {
    it(`keeps the text handled last of the ${c.order.join(' and the ')}`, async () => {
      mounted = await mountApp(hostedScript());
      const { wrapper, shell } = mounted;
      await askQuestion(wrapper, 'Q');
      for (const [index, step] of c.order.entries()) {
        steps[step](shell);
        await settle();
        expect(banner(wrapper).text()).toContain(c.texts[index]);
        expect(banner(wrapper).text()).not.toContain(c.texts[1 - index]);
      }
    });
  }

  const dismissCases = [
    {
      name: 'cleared',
      clear: { ok: null },
      log: 0,
      status: 'Recovery dismissed. New questions use a new billed request.',
      banner: null,
    },
    {
      name: 'failing',
      clear: { error: 'Store is locked.' },
      log: 2,
      status: 'Needs your attention.',
      banner: 'Store is locked.',
    },
  ];
  for (const c of dismissCases) {
    it(`dismisses a recovery: ${c.name}`, async () => {
      mounted = await mountApp(hostedScript({ clear_pending: c.clear }));
      const { wrapper, shell } = mounted;
      await askQuestion(wrapper, 'Q');
      shell.fail('hosted_chat', 'Connection failed.');
      await settle();
      await button(wrapper, 'Dismiss recovery').trigger('click');
      await settle();
      expect(shell.callsOf('clear_pending')[0].args.requestId).toBe(
        shell.callsOf('hosted_chat')[0].args.requestId,
      );
      expect(wrapper.findAll('article')).toHaveLength(c.log);
      expect(wrapper.find('.status').text()).toBe(c.status);
      if (c.banner === null) expect(banner(wrapper).exists()).toBe(false);
      else expect(banner(wrapper).text()).toContain(c.banner);
      expect(button(wrapper, 'Recover same request') !== undefined).toBe(c.banner !== null);
    });
  }
});

describe('the conversation log', () => {
  // Each message is labelled by its role; an empty answer reads by whether it is still coming.
  const cases = [
    {
      name: 'an answer under way',
      then: () => {},
      messages: [
        ['user', 'YOU', 'Q'],
        ['assistant', 'KOLVA', 'Thinking…'],
      ],
    },
    {
      name: 'an answer streamed in',
      then: (shell) => shell.answer('hosted_chat', null, [{ type: 'text_delta', text: 'A.' }]),
      messages: [
        ['user', 'YOU', 'Q'],
        ['assistant', 'KOLVA', 'A.'],
      ],
    },
    {
      name: 'a question that failed before any text',
      then: (shell) => shell.fail('hosted_chat', 'Connection failed.'),
      messages: [
        ['user', 'YOU', 'Q'],
        ['assistant', 'KOLVA', 'No answer received.'],
      ],
    },
  ];
  for (const c of cases) {
    it(`labels the messages of ${c.name}`, async () => {
      mounted = await mountApp(hostedScript({ clear_pending: { ok: null } }));
      const { wrapper, shell } = mounted;
      await askQuestion(wrapper, 'Q');
      c.then(shell);
      await settle();
      const shown = wrapper
        .findAll('article')
        .map((a) => [a.classes()[0], a.get('small').text(), a.get('p').text()]);
      expect(shown).toEqual(c.messages);
    });
  }
});

describe('byok questions', () => {
  it('sends the earlier non-empty messages as history and takes the answer text', async () => {
    mounted = await mountApp(hostedScript(BYOK));
    const { wrapper, shell } = mounted;
    expect(wrapper.find('.game-picker').exists()).toBe(false);
    await askQuestion(wrapper, 'First?');
    expect(shell.callsOf('byok_chat')[0].args).toEqual({
      question: 'First?',
      history: [],
      events: expect.any(Object),
    });
    shell.answer('byok_chat', 'One.', [{ type: 'tool_start', name: 'list_games' }]);
    await settle();
    expect(wrapper.find('.status').text()).toBe('Your answer is ready.');
    await askQuestion(wrapper, 'Second?');
    expect(wrapper.find('.status').text()).toBe('Quorvantis is looking into it…');
    shell.fail('byok_chat', 'Provider returned HTTP 529.');
    await settle();
    expect(button(wrapper, 'Recover same request')).toBeUndefined();
    await askQuestion(wrapper, 'Third?');
    expect(shell.callsOf('byok_chat')[2].args.history).toEqual([
      { role: 'user', content: 'First?' },
      { role: 'assistant', content: 'One.' },
      { role: 'user', content: 'Second?' },
    ]);
    shell.answer('byok_chat', '');
    await settle();
    expect(answers(wrapper).at(-1)).toEqual(['assistant', 'No answer received.']);
    expect(shell.callsOf('clear_pending')).toHaveLength(0);
    expect(shell.callsOf('hosted_chat')).toHaveLength(0);
  });

  it('shows the tool name in the status line', async () => {
    mounted = await mountApp(hostedScript(BYOK));
    const { wrapper, shell } = mounted;
    await askQuestion(wrapper, 'Q');
    shell.send('byok_chat', 0, { type: 'tool_start', name: 'get_findings' });
    await settle();
    expect(wrapper.find('.status').text()).toBe('Checking get_findings…');
  });
});

describe('the composer', () => {
  const enterCases = [
    { name: 'Enter alone', keys: {}, sent: 1, prevented: true },
    { name: 'Shift+Enter', keys: { shiftKey: true }, sent: 0, prevented: false },
    { name: 'Ctrl+Enter', keys: { ctrlKey: true }, sent: 0, prevented: false },
    { name: 'Alt+Enter', keys: { altKey: true }, sent: 0, prevented: false },
    { name: 'Meta+Enter', keys: { metaKey: true }, sent: 0, prevented: false },
    // An input method's candidate is taken with Enter; the key ends the composition only.
    { name: 'Enter ending a composition', keys: { isComposing: true }, sent: 0, prevented: false },
  ];
  for (const c of enterCases) {
    it(`${c.name} ${c.sent ? 'asks' : 'is left to the text area'}`, async () => {
      mounted = await mountApp(hostedScript());
      const { wrapper, shell } = mounted;
      await type(wrapper, 'Question');
      const event = new KeyboardEvent('keydown', {
        key: 'Enter',
        cancelable: true,
        bubbles: true,
        ...c.keys,
      });
      wrapper.find('#question').element.dispatchEvent(event);
      await settle();
      expect(shell.callsOf('hosted_chat')).toHaveLength(c.sent);
      expect(event.defaultPrevented).toBe(c.prevented);
    });
  }

  const blockedCases = [
    { name: 'white space only', script: {}, draft: '  \n ' },
    { name: 'no game selected', script: { games: { ok: { games: [] } } }, draft: 'Question' },
  ];
  for (const c of blockedCases) {
    it(`sends nothing with ${c.name}`, async () => {
      mounted = await mountApp(hostedScript(c.script));
      const { wrapper, shell } = mounted;
      await type(wrapper, c.draft);
      expect(wrapper.find('form.composer button').attributes('disabled')).toBeDefined();
      const event = new KeyboardEvent('keydown', { key: 'Enter', cancelable: true, bubbles: true });
      wrapper.find('#question').element.dispatchEvent(event);
      await wrapper.find('form.composer').trigger('submit');
      await settle();
      expect(event.defaultPrevented).toBe(true);
      expect(shell.callsOf('hosted_chat')).toHaveLength(0);
    });
  }

  it('offers a two-row text area of at most 20,000 characters', async () => {
    mounted = await mountApp(hostedScript());
    const area = mounted.wrapper.get('#question');
    const attributes = ['maxlength', 'rows', 'placeholder'].map((name) => area.attributes(name));
    expect(attributes).toEqual(['20000', '2', 'Ask your kolva…']);
    expect(mounted.wrapper.get('label[for="question"]').text()).toBe('Ask Quorvantis');
  });

  it('reads No games available without games', async () => {
    mounted = await mountApp(hostedScript({ games: { ok: { games: [] } } }));
    expect(mounted.wrapper.find('.game-picker button').text()).toBe('No games available ▾');
  });
});

describe('the game picker', () => {
  it('lists the games and a new choice starts a new conversation', async () => {
    mounted = await mountApp(hostedScript({ clear_pending: { ok: null } }));
    const { wrapper, shell } = mounted;
    await askQuestion(wrapper, 'Q');
    shell.answer('hosted_chat', null, [{ type: 'done', conversationId: 'conv-1' }]);
    await settle();
    const toggle = wrapper.find('.game-picker button');
    expect(toggle.attributes('aria-expanded')).toBe('false');
    await toggle.trigger('click');
    expect(toggle.attributes('aria-expanded')).toBe('true');
    const games = wrapper.findAll('.game-list button');
    expect(games.map((g) => g.text())).toEqual(['Skyward · staging', 'Deep Roots · production']);
    await games[1].trigger('click');
    expect(wrapper.find('.game-list').exists()).toBe(false);
    expect(toggle.text()).toBe('Deep Roots ▾');
    expect(wrapper.findAll('article')).toHaveLength(0);
    expect(wrapper.find('.empty h2').text()).toBe('What’s on your mind?');
    await askQuestion(wrapper, 'Q2');
    expect(shell.callsOf('hosted_chat')[1].args).toMatchObject({
      gameId: 'g-2',
      conversationId: null,
    });
  });
});

describe('a games list with entries that are no game', () => {
  const SKYWARD = { gameId: 'g-1', name: 'Skyward', environment: 'staging' };
  const DEEP_ROOTS = { gameId: 'g-2', name: 'Deep Roots' };
  const NOT_GAMES = [null, 42, { name: 'No id' }];

  function orders(items) {
    if (items.length <= 1) return [items];
    return items.flatMap((item, index) =>
      orders(items.toSpliced(index, 1)).map((rest) => [item, ...rest]),
    );
  }

  // Every order of the entries that are no game around the first game, a second game after
  // them; then lists with no game at all.
  const cases = [
    ...orders([...NOT_GAMES, SKYWARD]).map((entries) => ({
      games: [...entries, DEEP_ROOTS],
      picked: 'Skyward',
      listed: ['Skyward · staging', 'Deep Roots · production'],
    })),
    { games: [null], picked: 'No games available', listed: [] },
    {
      games: [...NOT_GAMES, { gameId: 7, name: 'Numbered' }],
      picked: 'No games available',
      listed: [],
    },
  ];
  for (const c of cases) {
    it(`skips them in ${JSON.stringify(c.games)}`, async () => {
      mounted = await mountApp(hostedScript({ games: { ok: { games: c.games } } }));
      const { wrapper } = mounted;
      expect(wrapper.find('.chat').exists()).toBe(true);
      expect(banner(wrapper).exists()).toBe(false);
      expect(button(wrapper, 'Disconnect').attributes('disabled')).toBeUndefined();
      const toggle = wrapper.get('.game-picker button');
      expect(toggle.text()).toBe(`${c.picked} ▾`);
      await toggle.trigger('click');
      expect(wrapper.findAll('.game-list button').map((g) => g.text())).toEqual(c.listed);
    });
  }
});
