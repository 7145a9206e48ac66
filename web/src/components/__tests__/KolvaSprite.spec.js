import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { nextTick } from 'vue';
import KolvaSprite from '../KolvaSprite.vue';

// A reduced-motion query whose answer the test can change while the page runs.
function fakeMotionQuery(matches = false) {
  const listeners = new Set();
  const query = {
    matches,
    addEventListener: (type, listener) => listeners.add(listener),
    removeEventListener: (type, listener) => listeners.delete(listener),
    set(value) {
      query.matches = value;
      listeners.forEach((listener) => listener({ matches: value }));
    },
    listeners,
  };
  return query;
}

// Sheets as the page preloads them; a test can hold back the decoding of one of them.
class FakeImage {
  static held = new Set();
  static pending = new Map();
  static requested = [];
  src = '';
  decode() {
    FakeImage.requested.push(this.src);
    const name = this.src
      .split('/')
      .pop()
      .replace(/\.png$/, '');
    if (!FakeImage.held.has(name)) return Promise.resolve();
    return new Promise((resolve, reject) => FakeImage.pending.set(name, { resolve, reject }));
  }
}

// Lets the sheets' decoding promises settle (fake timers leave no macrotask to wait for).
async function settle() {
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
  await nextTick();
}

let motion;

beforeEach(() => {
  FakeImage.held = new Set();
  FakeImage.pending = new Map();
  FakeImage.requested = [];
  vi.stubGlobal('Image', FakeImage);
  vi.useFakeTimers();
  // The rest delay's random part is 0, so vessik waits 12,000 ms and lorrin 18,000 ms.
  vi.spyOn(Math, 'random').mockReturnValue(0);
  motion = fakeMotionQuery();
  vi.stubGlobal(
    'matchMedia',
    vi.fn(() => motion),
  );
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

async function mountBird(props) {
  const wrapper = mount(KolvaSprite, { props: { busy: false, paused: false, ...props } });
  await settle();
  return wrapper;
}

function drawn(wrapper) {
  const el = wrapper.get('.kolva-sprite').element;
  return { action: el.dataset.action, frame: Number(el.dataset.frame) };
}

function painted(wrapper) {
  const { backgroundImage, backgroundPosition } = wrapper.get('.kolva-sprite').element.style;
  return {
    sheet: backgroundImage.match(/[a-z]+-[a-z]+(?=\.png)/)?.[0] ?? null,
    position: backgroundPosition,
  };
}

async function advance(ms) {
  vi.advanceTimersByTime(ms);
  await nextTick();
}

const BLINK_MS = { vessik: 350, lorrin: 420 };
const REST_MS = { vessik: 12000, lorrin: 18000 };

describe('KolvaSprite', () => {
  it('rests in frame 0 of the idle sheet, labelled and drawn from its sheet', async () => {
    const cases = [
      { bird: 'vessik', label: 'Vessik, an amber-eyed indigo kolva' },
      { bird: 'lorrin', label: 'Lorrin, a blue-eyed violet kolva' },
    ];
    for (const c of cases) {
      const wrapper = await mountBird({ bird: c.bird });
      const el = wrapper.get('.kolva-sprite');
      expect(el.attributes('role')).toBe('img');
      expect(el.attributes('aria-label')).toBe(c.label);
      expect(drawn(wrapper)).toEqual({ action: 'idle', frame: 0 });
      expect(el.element.style.backgroundImage).toContain(`${c.bird}-idle`);
      expect(el.element.style.backgroundPosition).toBe('0% 0%');
      expect(el.text()).toBe('');
      wrapper.unmount();
    }
  });

  it('shows the column and row of each frame through the background position', async () => {
    const wrapper = await mountBird({ bird: 'vessik' });
    // The third flourish is a look; its steps show frames 0, 1, 2, 3, 4, 6, 7.
    await advance(
      REST_MS.vessik + BLINK_MS.vessik + REST_MS.vessik + BLINK_MS.vessik + REST_MS.vessik,
    );
    const positions = [];
    for (const ms of [100, 180, 600, 400, 500, 200]) {
      positions.push([
        drawn(wrapper).frame,
        wrapper.get('.kolva-sprite').element.style.backgroundPosition,
      ]);
      await advance(ms);
    }
    positions.push([
      drawn(wrapper).frame,
      wrapper.get('.kolva-sprite').element.style.backgroundPosition,
    ]);
    const third = `${100 / 3}%`;
    const twoThirds = `${200 / 3}%`;
    expect(positions).toEqual([
      [0, '0% 0%'],
      [1, `${third} 0%`],
      [2, `${twoThirds} 0%`],
      [3, '100% 0%'],
      [4, '0% 100%'],
      [6, `${twoThirds} 100%`],
      [7, '100% 100%'],
    ]);
  });

  it("keeps vessik's blink, blink, look rhythm across a reaction", async () => {
    const wrapper = await mountBird({ bird: 'vessik' });
    const flourishes = [];
    async function nextFlourish() {
      await advance(REST_MS.vessik - 1);
      expect(drawn(wrapper)).toEqual({ action: 'idle', frame: 0 });
      await advance(1);
      flourishes.push(drawn(wrapper));
      // Let the flourish play out: a blink takes 350 ms, a look 2,180 ms.
      await advance(drawn(wrapper).action === 'look' ? 2180 : BLINK_MS.vessik);
      expect(drawn(wrapper)).toEqual({ action: 'idle', frame: 0 });
    }
    await nextFlourish();
    await nextFlourish();
    // The page starts waiting in the middle of a rest: vessik reacts at once.
    await advance(5000);
    await wrapper.setProps({ busy: true });
    expect(drawn(wrapper)).toEqual({ action: 'reaction', frame: 0 });
    await advance(150);
    expect(drawn(wrapper)).toEqual({ action: 'reaction', frame: 1 });
    await advance(1400 - 1);
    expect(drawn(wrapper)).toEqual({ action: 'reaction', frame: 7 });
    await advance(1);
    expect(drawn(wrapper)).toEqual({ action: 'idle', frame: 0 });
    // The reaction was no flourish, and a new rest began when it ended.
    await nextFlourish();
    await nextFlourish();
    await nextFlourish();
    await nextFlourish();
    expect(flourishes).toEqual([
      { action: 'idle', frame: 2 },
      { action: 'idle', frame: 2 },
      { action: 'look', frame: 0 },
      { action: 'idle', frame: 2 },
      { action: 'idle', frame: 2 },
      { action: 'look', frame: 0 },
    ]);
  });

  it("holds lorrin's look on frame 2 for 720 ms, 2,616 ms in all", async () => {
    const wrapper = await mountBird({ bird: 'lorrin' });
    await advance(
      REST_MS.lorrin + BLINK_MS.lorrin + REST_MS.lorrin + BLINK_MS.lorrin + REST_MS.lorrin,
    );
    expect(drawn(wrapper)).toEqual({ action: 'look', frame: 0 });
    await advance(120 + 216);
    expect(drawn(wrapper)).toEqual({ action: 'look', frame: 2 });
    await advance(719);
    expect(drawn(wrapper).frame).toBe(2);
    await advance(1);
    expect(drawn(wrapper)).toEqual({ action: 'look', frame: 3 });
    await advance(2616 - 120 - 216 - 720 - 1);
    expect(drawn(wrapper)).toEqual({ action: 'look', frame: 7 });
    await advance(1);
    expect(drawn(wrapper)).toEqual({ action: 'idle', frame: 0 });
  });

  it('pausing or reduced motion returns to frame 0 with no timer left, and resuming waits afresh', async () => {
    const cases = [
      {
        name: 'paused',
        still: (w) => w.setProps({ paused: true }),
        move: (w) => w.setProps({ paused: false }),
      },
      {
        name: 'reduced motion',
        still: async () => {
          motion.set(true);
          await nextTick();
        },
        move: async () => {
          motion.set(false);
          await nextTick();
        },
      },
    ];
    for (const c of cases) {
      motion = fakeMotionQuery();
      const wrapper = await mountBird({ bird: 'vessik' });
      // Into the third flourish, a look, and on to its fourth step.
      await advance(
        REST_MS.vessik + BLINK_MS.vessik + REST_MS.vessik + BLINK_MS.vessik + REST_MS.vessik,
      );
      await advance(100 + 180 + 600);
      expect(drawn(wrapper), c.name).toEqual({ action: 'look', frame: 3 });

      await c.still(wrapper);
      expect(drawn(wrapper), c.name).toEqual({ action: 'idle', frame: 0 });
      expect(vi.getTimerCount(), c.name).toBe(0);
      await wrapper.setProps({ busy: true });
      expect(drawn(wrapper), c.name).toEqual({ action: 'idle', frame: 0 });
      expect(vi.getTimerCount(), c.name).toBe(0);
      await wrapper.setProps({ busy: false });

      await c.move(wrapper);
      await advance(REST_MS.vessik - 1);
      expect(drawn(wrapper), c.name).toEqual({ action: 'idle', frame: 0 });
      await advance(1);
      expect(drawn(wrapper), c.name).toEqual({ action: 'idle', frame: 2 });
      wrapper.unmount();
      expect(vi.getTimerCount(), c.name).toBe(0);
      expect(motion.listeners.size, c.name).toBe(0);
    }
  });

  it('starts still when the system already asks for reduced motion', async () => {
    motion = fakeMotionQuery(true);
    const wrapper = await mountBird({ bird: 'lorrin' });
    expect(drawn(wrapper)).toEqual({ action: 'idle', frame: 0 });
    expect(vi.getTimerCount()).toBe(0);
  });

  it('makes only vessik react when the page starts waiting', async () => {
    const vessik = await mountBird({ bird: 'vessik' });
    const lorrin = await mountBird({ bird: 'lorrin' });
    await advance(3000);
    await vessik.setProps({ busy: true });
    await lorrin.setProps({ busy: true });
    expect(drawn(vessik)).toEqual({ action: 'reaction', frame: 0 });
    expect(drawn(lorrin)).toEqual({ action: 'idle', frame: 0 });
    // The end of the wait changes nothing; lorrin blinks when its own rest is over.
    await vessik.setProps({ busy: false });
    await lorrin.setProps({ busy: false });
    expect(drawn(vessik)).toEqual({ action: 'reaction', frame: 0 });
    await advance(REST_MS.lorrin - 3000);
    expect(drawn(lorrin)).toEqual({ action: 'idle', frame: 2 });
  });

  it('decodes the sheets it plays when it mounts, and never the seven it does not', async () => {
    const cases = [
      { bird: 'vessik', sheets: ['vessik-idle', 'vessik-look', 'vessik-reaction'] },
      { bird: 'lorrin', sheets: ['lorrin-idle', 'lorrin-look'] },
    ];
    for (const c of cases) {
      FakeImage.requested = [];
      const wrapper = await mountBird({ bird: c.bird });
      const names = FakeImage.requested.map((src) =>
        src
          .split('/')
          .pop()
          .replace(/\.png$/, ''),
      );
      expect(names.sort()).toEqual(c.sheets);
      wrapper.unmount();
    }
  });

  it('shows no sheet before it is decoded: the bird appears when its idle sheet is ready', async () => {
    FakeImage.held = new Set(['vessik-idle']);
    const wrapper = await mountBird({ bird: 'vessik' });
    expect(painted(wrapper).sheet).toBeNull();
    FakeImage.pending.get('vessik-idle').resolve();
    await settle();
    expect(painted(wrapper)).toEqual({ sheet: 'vessik-idle', position: '0% 0%' });
    expect(drawn(wrapper)).toEqual({ action: 'idle', frame: 0 });
  });

  it('keeps the last sheet shown until the next one is decoded, on the same timings', async () => {
    FakeImage.held = new Set(['vessik-reaction']);
    const wrapper = await mountBird({ bird: 'vessik' });
    await advance(1500);
    await wrapper.setProps({ busy: true });
    // The reaction has begun, but its sheet is not decoded yet: the resting bird stays.
    expect(painted(wrapper)).toEqual({ sheet: 'vessik-idle', position: '0% 0%' });
    expect(drawn(wrapper)).toEqual({ action: 'idle', frame: 0 });
    await advance(150);
    expect(painted(wrapper).sheet).toBe('vessik-idle');
    // Decoded during the second step: that step's frame shows, and the reaction ends on time.
    FakeImage.pending.get('vessik-reaction').resolve();
    await settle();
    expect(painted(wrapper)).toEqual({ sheet: 'vessik-reaction', position: `${100 / 3}% 0%` });
    expect(drawn(wrapper)).toEqual({ action: 'reaction', frame: 1 });
    await advance(1550 - 150 - 1);
    expect(drawn(wrapper)).toEqual({ action: 'reaction', frame: 7 });
    await advance(1);
    expect(painted(wrapper)).toEqual({ sheet: 'vessik-idle', position: '0% 0%' });
  });

  it('shows a sheet that cannot be decoded rather than stopping the bird', async () => {
    FakeImage.held = new Set(['lorrin-idle']);
    const wrapper = await mountBird({ bird: 'lorrin' });
    FakeImage.pending.get('lorrin-idle').reject(new Error('EncodingError'));
    await settle();
    expect(painted(wrapper)).toEqual({ sheet: 'lorrin-idle', position: '0% 0%' });
    await advance(REST_MS.lorrin);
    expect(drawn(wrapper)).toEqual({ action: 'idle', frame: 2 });
  });
});
