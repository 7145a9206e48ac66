import { afterEach, describe, expect, it, vi } from 'vitest';
import { Channel } from '../bridge.js';

afterEach(() => {
  vi.restoreAllMocks();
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
