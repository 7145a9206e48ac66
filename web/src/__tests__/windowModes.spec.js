import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { hostedScript, mountApp, settle } from '../testing/mountApp.js';

let mounted;
beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  mounted?.wrapper.unmount();
  mounted?.shell?.uninstall();
  mounted = null;
  localStorage.clear();
  vi.useRealTimers();
});

const FLAGS = {
  expanded: { expanded: true, pair: true, hud: false, preferences: false },
  collapsed: { expanded: false, pair: true, hud: false, preferences: false },
  card: { expanded: false, pair: true, hud: true, preferences: false },
  popover: { expanded: false, pair: true, hud: true, preferences: true },
};

async function start(script = {}) {
  mounted = await mountApp(hostedScript({ check_updates: { ok: null }, ...script }));
  return mounted;
}

// The window flags sent since the last look, and forget them.
function sentSince(shell, marker) {
  return shell
    .callsOf('set_expanded')
    .slice(marker)
    .map((call) => call.args);
}

async function click(wrapper, selector, options = { detail: 1 }) {
  await wrapper.get(selector).trigger('click', options);
  await settle();
}

function button(wrapper, label) {
  return `button[aria-label="${label}"]`;
}

describe('a press on a bird', () => {
  // The `buttons` bit of each button while it is held: primary 1, secondary 2, middle 4.
  const HELD = { 0: 1, 1: 4, 2: 2 };

  async function press(wrapper, { move = [0, 0], button: pressed = 0, isPrimary = true } = {}) {
    const bird = wrapper.get('.kolva');
    const at = { clientX: 100, clientY: 100, pointerId: 7, isPrimary };
    await bird.trigger('pointerdown', { ...at, button: pressed, buttons: HELD[pressed] });
    await bird.trigger('pointermove', {
      ...at,
      clientX: 100 + move[0],
      clientY: 100 + move[1],
      button: -1,
      buttons: HELD[pressed],
    });
    await bird.trigger('pointerup', { ...at, button: pressed, buttons: 0 });
    if (pressed === 0) await bird.trigger('click', { detail: 1 });
    await settle();
  }

  // Moves whose straight-line length is exact in floating point, so that the 4-pixel limit
  // itself is tried.
  const cases = [
    { name: '3 pixels is a click', move: [3, 0], drags: 0, expanded: false },
    { name: 'a diagonal under 4 pixels is a click', move: [2, -3], drags: 0, expanded: false },
    { name: 'exactly 4 pixels moves the window', move: [0, 4], drags: 1, expanded: true },
    {
      name: 'a diagonal of 3 by 3 pixels moves the window',
      move: [-3, 3],
      drags: 1,
      expanded: true,
    },
    {
      name: 'the secondary button does nothing',
      move: [10, 0],
      button: 2,
      drags: 0,
      expanded: true,
    },
    { name: 'the middle button does nothing', move: [10, 0], button: 1, drags: 0, expanded: true },
    {
      name: 'another pointer than the primary one does nothing',
      move: [10, 0],
      isPrimary: false,
      drags: 0,
      expanded: false,
    },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const { wrapper, shell } = await start({ 'plugin:window|start_dragging': { ok: null } });
      await press(wrapper, c);
      expect(shell.callsOf('plugin:window|start_dragging')).toHaveLength(c.drags);
      expect(wrapper.find('.panel').exists()).toBe(c.expanded);
    });
  }

  it('from the keyboard always toggles the panel, also after a drag', async () => {
    const { wrapper, shell } = await start({ 'plugin:window|start_dragging': { ok: null } });
    await press(wrapper, { move: [6, 0] });
    expect(wrapper.find('.panel').exists()).toBe(true);
    // Enter or Space on the button: a click whose click count is 0.
    await click(wrapper, '.kolva', { detail: 0 });
    expect(wrapper.find('.panel').exists()).toBe(false);
    expect(shell.callsOf('set_expanded').at(-1).args).toEqual(FLAGS.collapsed);
    await click(wrapper, '.kolva', { detail: 0 });
    expect(wrapper.find('.panel').exists()).toBe(true);
  });

  it('shows a failed window drag in the banner', async () => {
    const { wrapper } = await start({
      'plugin:window|start_dragging': { error: 'no pointer grab' },
    });
    await press(wrapper, { move: [8, 0] });
    expect(wrapper.get('.error').text()).toBe('Could not move the window. Try dragging again.');
  });
});

describe('window modes', () => {
  it('the Activity button collapses the open panel to the card', async () => {
    const { wrapper, shell } = await start();
    const marker = shell.callsOf('set_expanded').length;
    expect(wrapper.find('.hud-card').exists()).toBe(false);
    await click(wrapper, button(wrapper, 'Activity'));
    expect(wrapper.find('.panel').exists()).toBe(false);
    expect(wrapper.get('main').classes()).toContain('compact');
    expect(wrapper.get('.hud-card').text()).toContain(
      'No recent activity. Ask Quorvantis to get started.',
    );
    expect(wrapper.get(button(wrapper, 'Activity')).attributes('aria-pressed')).toBe('true');
    // The step's own call, then the change watch's once for the whole batch.
    expect(sentSince(shell, marker)).toEqual([FLAGS.card, FLAGS.card]);
    // Collapsed, the button hides the card again.
    await click(wrapper, button(wrapper, 'Activity'));
    expect(wrapper.find('.hud-card').exists()).toBe(false);
    expect(shell.callsOf('set_expanded').at(-1).args).toEqual(FLAGS.collapsed);
  });

  it('the popover opened while collapsed hides the card and sends hud and preferences true', async () => {
    const { wrapper, shell } = await start();
    await click(wrapper, button(wrapper, 'Activity'));
    const marker = shell.callsOf('set_expanded').length;
    await click(wrapper, button(wrapper, 'Quorvantis settings'));
    expect(wrapper.find('.hud-card').exists()).toBe(false);
    expect(wrapper.get('aside.pet-settings').attributes('aria-label')).toBe('Quorvantis settings');
    expect(sentSince(shell, marker)).toEqual([FLAGS.popover]);
    await click(wrapper, button(wrapper, 'Quorvantis settings'));
    expect(wrapper.find('.pet-settings').exists()).toBe(false);
    expect(wrapper.find('.hud-card').exists()).toBe(true);
    expect(shell.callsOf('set_expanded').at(-1).args).toEqual(FLAGS.card);
  });

  it('the popover over the open panel keeps the expanded size', async () => {
    const { wrapper, shell } = await start();
    await click(wrapper, button(wrapper, 'Quorvantis settings'));
    expect(wrapper.find('.panel').exists()).toBe(true);
    expect(shell.callsOf('set_expanded').at(-1).args).toEqual({
      ...FLAGS.expanded,
      preferences: true,
    });
  });

  it('a question asks for the card, which then shows when the panel collapses', async () => {
    const { wrapper, shell } = await start({
      hosted_chat: { ok: null },
      clear_pending: { ok: null },
    });
    await wrapper.get('#question').setValue('Why do players quit?');
    await wrapper.get('form.composer').trigger('submit');
    await settle();
    expect(wrapper.get('.status').text()).toBe('Your answer is ready.');
    // The wait's start and end each went out once.
    expect(
      shell
        .callsOf('set_expanded')
        .slice(1)
        .map((c) => c.args),
    ).toEqual([FLAGS.expanded, FLAGS.expanded]);
    await click(wrapper, button(wrapper, 'Minimize panel'));
    expect(wrapper.get('.hud-card').text()).toContain('Your answer is ready.');
    expect(shell.callsOf('set_expanded').at(-1).args).toEqual(FLAGS.card);
    await click(wrapper, '.hud-card button');
    expect(wrapper.find('.panel').exists()).toBe(true);
  });

  it('shows a failure of the change watch in the banner', async () => {
    const { wrapper } = await start({ set_expanded: [{ ok: null }, { error: 'No monitor.' }] });
    await click(wrapper, button(wrapper, 'Quorvantis settings'));
    expect(wrapper.get('.error').text()).toBe('No monitor.');
  });
});

describe('the activity card', () => {
  async function ask(wrapper) {
    await wrapper.get('#question').setValue('Why do players quit?');
    await wrapper.get('form.composer').trigger('submit');
    await settle();
  }

  // The page's state when the Activity button collapses the panel, and what the card then shows.
  const cases = [
    {
      name: 'nothing happened yet',
      before: async () => {},
      title: 'Quorvantis analyst',
      line: 'No recent activity. Ask Quorvantis to get started.',
      action: 'Open chat',
    },
    {
      name: 'a question under way',
      before: async (wrapper) => ask(wrapper),
      title: 'Investigating',
      line: 'Quorvantis is looking into it…',
      action: 'View progress',
    },
    {
      name: 'an error event while the question is still under way',
      before: async (wrapper, shell) => {
        await ask(wrapper);
        shell.send('hosted_chat', 0, { type: 'error', error: 'The analyst stopped.' });
        await settle();
      },
      title: 'Investigating',
      line: 'The analyst stopped.',
      action: 'View progress',
    },
    {
      name: 'a failed question',
      before: async (wrapper, shell) => {
        await ask(wrapper);
        shell.fail('hosted_chat', 'Service failed.');
        await settle();
      },
      title: 'Needs attention',
      line: 'Service failed.',
      action: 'Open chat',
    },
    {
      name: 'an answer ready',
      before: async (wrapper, shell) => {
        await ask(wrapper);
        shell.answer('hosted_chat', null);
        await settle();
      },
      title: 'Quorvantis analyst',
      line: 'Your answer is ready.',
      action: 'Open chat',
    },
  ];
  for (const c of cases) {
    it(`after ${c.name}`, async () => {
      const { wrapper, shell } = await start({ clear_pending: { ok: null } });
      await c.before(wrapper, shell);
      await click(wrapper, button(wrapper, 'Activity'));
      const card = wrapper.get('.hud-card');
      expect([card.get('strong').text(), card.get('p').text(), card.get('button').text()]).toEqual([
        c.title,
        c.line,
        c.action,
      ]);
      await click(wrapper, '.hud-card button');
      expect(wrapper.find('.panel').exists()).toBe(true);
    });
  }
});

describe('closing the popover', () => {
  // Every step that changes the window's mode closes the popover; otherwise the collapsed window
  // would stay 450 px high.
  const cases = [
    {
      name: 'the header collapse',
      collapsed: false,
      press: 'Collapse Quorvantis',
      flags: FLAGS.collapsed,
    },
    {
      name: 'the toolbar minimize',
      collapsed: false,
      press: 'Minimize panel',
      flags: FLAGS.collapsed,
    },
    { name: 'the toolbar expand', collapsed: true, press: 'Expand panel', flags: FLAGS.expanded },
    { name: 'a bird', collapsed: true, press: 'Open Quorvantis', flags: FLAGS.expanded },
    { name: 'Chat over the open panel', collapsed: false, press: 'Chat', flags: FLAGS.expanded },
    { name: 'Chat while collapsed', collapsed: true, press: 'Chat', flags: FLAGS.expanded },
    {
      name: 'Activity over the open panel',
      collapsed: false,
      press: 'Activity',
      flags: FLAGS.card,
    },
    { name: 'Activity while collapsed', collapsed: true, press: 'Activity', flags: FLAGS.card },
  ];
  for (const c of cases) {
    it(`by ${c.name}`, async () => {
      const { wrapper, shell } = await start();
      if (c.collapsed) await click(wrapper, button(wrapper, 'Minimize panel'));
      await click(wrapper, button(wrapper, 'Quorvantis settings'));
      expect(wrapper.find('.pet-settings').exists()).toBe(true);
      await click(wrapper, button(wrapper, c.press));
      expect(wrapper.find('.pet-settings').exists()).toBe(false);
      expect(wrapper.get(button(wrapper, 'Quorvantis settings')).attributes('aria-expanded')).toBe(
        'false',
      );
      expect(shell.callsOf('set_expanded').at(-1).args).toEqual(c.flags);
    });
  }
});

describe('preferences', () => {
  it('one bird is stored and sent as pair false at the next start', async () => {
    const { wrapper, shell } = await start();
    await click(wrapper, button(wrapper, 'Minimize panel'));
    await click(wrapper, button(wrapper, 'Quorvantis settings'));
    await click(wrapper, '.pet-settings button');
    expect(localStorage.getItem('kolva-show-both')).toBe('false');
    expect(shell.callsOf('set_expanded').at(-1).args).toEqual({ ...FLAGS.popover, pair: false });
    expect(wrapper.findAll('.kolva')).toHaveLength(1);
    expect(wrapper.get('.kolva-pair').classes()).toContain('single');
    expect(wrapper.get('.pet-settings button').text()).toBe('Show both kolvas');
    wrapper.unmount();
    shell.uninstall();

    mounted = await start();
    expect(mounted.shell.calls[0].args).toEqual({ ...FLAGS.expanded, pair: false });
    expect(mounted.wrapper.findAll('.kolva')).toHaveLength(1);
  });

  it('pausing is stored and keeps the window size', async () => {
    const { wrapper, shell } = await start();
    await click(wrapper, button(wrapper, 'Quorvantis settings'));
    const marker = shell.callsOf('set_expanded').length;
    const pause = wrapper.findAll('.pet-settings button')[1];
    expect(pause.text()).toBe('Pause animations');
    await pause.trigger('click');
    await nextTick();
    expect(localStorage.getItem('kolva-paused')).toBe('true');
    expect(pause.text()).toBe('Resume animations');
    expect(shell.callsOf('set_expanded')).toHaveLength(marker);
  });
});

describe('the settings popover', () => {
  const entries = [
    {
      name: 'Check for updates',
      command: 'check_updates',
      ok: { available: true, current: '0.2.3', latest: '0.3.0' },
      notice: 'Version 0.3.0 is available on the download page.',
    },
    {
      name: 'Check for updates',
      command: 'check_updates',
      ok: { available: false, current: '0.2.3', latest: '0.2.3' },
      notice: 'Version 0.2.3 is current.',
    },
    {
      name: 'Check for updates',
      command: 'check_updates',
      error: 'Server returned HTTP 500.',
      notice: 'Release information is unavailable. Check the download page.',
    },
    {
      name: 'Downloads and help',
      command: 'open_downloads',
      error: 'Could not open downloads',
      notice: 'Could not open downloads. Visit https://quorvantis.io/kolva/.',
    },
    {
      name: 'Quorvantis website ↗',
      command: 'open_website',
      error: 'Could not open website',
      notice: 'Could not open the browser. Visit https://quorvantis.io/.',
    },
  ];
  for (const c of entries) {
    it(`${c.name} with ${c.error ?? JSON.stringify(c.ok)}`, async () => {
      const outcome = c.error ? { error: c.error } : { ok: c.ok };
      const { wrapper, shell } = await start({ [c.command]: outcome });
      await click(wrapper, button(wrapper, 'Quorvantis settings'));
      const entry = wrapper.findAll('.pet-settings button').find((b) => b.text() === c.name);
      await entry.trigger('click');
      await settle();
      expect(shell.callsOf(c.command)).toHaveLength(1);
      expect(wrapper.get('.pet-settings p[role="status"]').text()).toBe(c.notice);
      expect(wrapper.find('.error').exists()).toBe(false);
      // The notice stays when the popover is closed and opened again.
      await click(wrapper, button(wrapper, 'Quorvantis settings'));
      await click(wrapper, button(wrapper, 'Quorvantis settings'));
      expect(wrapper.get('.pet-settings p').text()).toBe(c.notice);
    });
  }
});

describe('the panel header', () => {
  it('moves the window from the header or its title, not from its buttons, and quits', async () => {
    const { wrapper, shell } = await start({
      'plugin:window|start_dragging': { ok: null },
      'plugin:window|close': { ok: null },
    });
    await wrapper.get('header').trigger('mousedown', { button: 0 });
    await wrapper.get('header h1').trigger('mousedown', { button: 0 });
    await wrapper.get('header h1').trigger('mousedown', { button: 2 });
    await wrapper.get('header').trigger('mousedown', { button: 1 });
    await wrapper.get('.header-actions button').trigger('mousedown', { button: 0 });
    await settle();
    expect(shell.callsOf('plugin:window|start_dragging')).toHaveLength(2);
    await click(wrapper, button(wrapper, 'Quit Quorvantis'));
    expect(shell.callsOf('plugin:window|close')).toHaveLength(1);
    await click(wrapper, button(wrapper, 'Collapse Quorvantis'));
    expect(wrapper.find('.panel').exists()).toBe(false);
  });
});

describe('in an ordinary browser', () => {
  it('sends no window flags, never drags and leaves out the quit button and the shell entries', async () => {
    mounted = await mountApp({}, { shell: false });
    const { wrapper } = mounted;
    await wrapper.get('.kolva').trigger('pointerdown', {
      button: 0,
      buttons: 1,
      isPrimary: true,
      pointerId: 1,
      clientX: 0,
      clientY: 0,
    });
    await wrapper.get('.kolva').trigger('pointermove', {
      button: -1,
      buttons: 1,
      isPrimary: true,
      pointerId: 1,
      clientX: 20,
      clientY: 0,
    });
    await settle();
    expect(wrapper.find('.error').exists()).toBe(false);
    expect(wrapper.find(button(wrapper, 'Quit Quorvantis')).exists()).toBe(false);
    await click(wrapper, button(wrapper, 'Quorvantis settings'));
    expect(wrapper.findAll('.pet-settings button').map((b) => b.text())).toEqual([
      'Show one kolva',
      'Pause animations',
    ]);
    await click(wrapper, '.pet-settings button');
    expect(wrapper.findAll('.kolva')).toHaveLength(1);
    expect(localStorage.getItem('kolva-show-both')).toBe('false');
  });
});

describe('the perch', () => {
  it('labels the birds and the toolbar for the open and the collapsed page', async () => {
    const { wrapper } = await start();
    const labels = () =>
      wrapper.findAll('.kolva').map((b) => [b.attributes('aria-label'), b.attributes('title')]);
    expect(labels()).toEqual([
      ['Collapse Quorvantis', 'Vessik: drag to move, click to open or close'],
      ['Collapse Quorvantis with Lorrin', 'Lorrin: drag to move, click to open or close'],
    ]);
    expect(wrapper.get('nav.pet-controls').attributes('aria-label')).toBe('Quorvantis toolbar');
    expect(wrapper.get(button(wrapper, 'Minimize panel')).attributes('title')).toBe('Minimize');
    await click(wrapper, button(wrapper, 'Minimize panel'));
    expect(labels().map(([label]) => label)).toEqual([
      'Open Quorvantis',
      'Open Quorvantis with Lorrin',
    ]);
    expect(wrapper.get(button(wrapper, 'Expand panel')).attributes('title')).toBe('Expand');
    expect(wrapper.find('.status').exists()).toBe(false);
    await click(wrapper, button(wrapper, 'Chat'));
    expect(wrapper.find('.panel').exists()).toBe(true);
  });
});
