import { afterEach, describe, expect, it, vi } from 'vitest';
import { Channel, invoke } from '../bridge.js';

afterEach(() => {
  vi.restoreAllMocks();
  delete globalThis.webkit;
});

// The shell hands a channel's messages over in batches through this page function.
function deliver(channel, entries) {
  globalThis.__kolvaChannel(channel.id, JSON.stringify(entries));
}

describe('a channel', () => {
  it('goes on with its batch after a handler that throws, and still ends', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const handled = [];
    const channel = new Channel((message) => {
      handled.push(message);
      if (message === 'first') throw new Error('handler failed');
    });
    deliver(channel, [
      [0, 0, 'first'],
      [1, 0, 'second'],
      [2, 1, null],
    ]);
    expect(handled).toEqual(['first', 'second']);
    await expect(channel.ended).resolves.toBe(2);
    expect(logged).toHaveBeenCalledWith(new Error('handler failed'));
    // Ended, the channel has let go: a stray message reaches no handler.
    deliver(channel, [[2, 0, 'late']]);
    expect(handled).toEqual(['first', 'second']);
  });
});

describe('a call', () => {
  // The shell's reply text comes back as the message of the post's rejection.
  const reply = (text) => () => Promise.reject(new Error(text));
  const engineFailure = new TypeError('The page is going away');
  const cases = [
    { name: 'a value', post: reply('{"ok":{"a":[1,"x"]}}'), resolves: { a: [1, 'x'] } },
    { name: 'a null value', post: reply('{"ok":null}'), resolves: null },
    { name: 'an error text', post: reply('{"error":"Not connected"}'), rejects: 'Not connected' },
    {
      name: "the engine's own failure",
      post: () => Promise.reject(engineFailure),
      rejects: engineFailure,
    },
    {
      name: 'JSON that is no reply',
      post: reply('{"other":1}'),
      rejects: new Error('{"other":1}'),
    },
    { name: 'a rejection without an Error', post: () => Promise.reject('gone'), rejects: 'gone' },
    {
      name: 'a reply let go unanswered',
      post: () => Promise.resolve(undefined),
      rejects: 'The desktop shell gave no answer',
    },
  ];
  for (const c of cases) {
    it(`reads ${c.name}`, async () => {
      const posted = [];
      globalThis.webkit = {
        messageHandlers: {
          kolva: {
            postMessage(text) {
              posted.push(text);
              return c.post();
            },
          },
        },
      };
      const call = invoke('games', { n: 1 });
      if ('resolves' in c) await expect(call).resolves.toEqual(c.resolves);
      else await expect(call).rejects.toEqual(c.rejects);
      expect(posted).toEqual(['{"cmd":"games","args":{"n":1}}']);
    });
  }
});
