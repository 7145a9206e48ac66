// Checks that the page fills each window mode exactly: the built page in headless Chromium at
// the window's logical size for the flags the page sent, with the measured boxes compared to the
// layout's figures, and a screenshot of each mode with a transparent background.
//
//   node scripts/layout-shots.mjs [output folder]   (default: ../build/screenshots)
import { mkdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { build } from 'vite';
import { PNG } from 'pngjs';
import { defaultShotsDir, expectText, launchChromium, openPage, webRoot } from './chromiumPage.mjs';

const outDir = path.resolve(process.argv[2] ?? defaultShotsDir);

const LONG_ERROR =
  'The service did not answer in time. ' +
  'Check your connection, your permissions and your studio balance, then try again. '.repeat(4);

const connected = {
  set_expanded: { ok: null },
  settings: {
    ok: {
      connected: true,
      base: 'https://api.quorvantis.io',
      dashboard: 'https://app.quorvantis.io',
      mode: 'key',
      model: '',
    },
  },
  games: { ok: { games: [{ gameId: 'g-1', name: 'Skyward', environment: 'staging' }] } },
  pending_request: { ok: null },
  check_updates: { ok: { available: true, current: '0.2.3', latest: '0.3.0' } },
};

const LONG_GAME =
  'The Extraordinarily Long Chronicles of the Lighthouse Keepers of the Northern Archipelago';

// Colours of the look, as the browser computes them, checked wherever the element shows; each
// must have been seen in at least one mode.
const COLOURS = [
  {
    selector: '.panel',
    property: 'backgroundImage',
    value: 'linear-gradient(150deg, rgba(26, 43, 48, 0.98), rgba(12, 23, 31, 0.98))',
  },
  { selector: '.panel', property: 'borderTopColor', value: 'rgb(69, 97, 94)' },
  { selector: '.primary', property: 'backgroundColor', value: 'rgb(172, 233, 213)' },
  { selector: '.primary', property: 'color', value: 'rgb(24, 58, 53)' },
  { selector: '.error', property: 'backgroundColor', value: 'rgb(89, 50, 56)' },
  { selector: '.error', property: 'color', value: 'rgb(255, 224, 219)' },
  { selector: '.status', property: 'backgroundColor', value: 'rgb(24, 44, 51)' },
  { selector: '.status', property: 'color', value: 'rgb(215, 231, 228)' },
  { selector: '.pet-settings', property: 'backgroundColor', value: 'rgba(20, 51, 49, 0.96)' },
  { selector: '.pet-settings', property: 'borderTopColor', value: 'rgb(70, 126, 112)' },
  { selector: '.pet-settings', property: 'color', value: 'rgb(216, 237, 230)' },
  { selector: '.pet-settings button', property: 'color', value: 'rgb(172, 233, 213)' },
  {
    selector: '.modes input:not(:checked)',
    property: 'borderTopColor',
    value: 'rgb(164, 185, 182)',
  },
  { selector: '.modes input:checked', property: 'borderTopColor', value: 'rgb(164, 233, 214)' },
  { selector: '.modes input:focus-visible', property: 'outlineColor', value: 'rgb(141, 228, 206)' },
  { selector: '.modes input:focus-visible', property: 'outlineStyle', value: 'solid' },
  { selector: '.modes input:focus-visible', property: 'outlineOffset', value: '3px' },
];
const coloursSeen = new Set();

// The window's logical size for the flags of set_expanded, as the back end sizes it.
function windowSize({ expanded, pair, hud, preferences }) {
  if (expanded) return { width: 420, height: 680 };
  return { width: pair ? 300 : 240, height: preferences ? 450 : hud ? 290 : 192 };
}

async function lastFlags(page) {
  return page.evaluate(() => {
    const calls = globalThis.webkit.messageHandlers.kolva.calls.filter(
      (c) => c.cmd === 'set_expanded',
    );
    return calls.at(-1).args;
  });
}

// Boxes of the page's parts, in CSS pixels, and whether anything overflows the window.
function measure(page) {
  return page.evaluate(
    (colours) => {
      const box = (selector) => {
        const el = document.querySelector(selector);
        if (!el) return null;
        const r = el.getBoundingClientRect();
        return {
          top: r.top,
          bottom: r.bottom,
          left: r.left,
          right: r.right,
          width: r.width,
          height: r.height,
          scrollHeight: el.scrollHeight,
          clientHeight: el.clientHeight,
          scrollWidth: el.scrollWidth,
          clientWidth: el.clientWidth,
        };
      };
      const root = document.scrollingElement;
      const outside = [...document.querySelectorAll('main *')].filter((el) => {
        const r = el.getBoundingClientRect();
        if (r.width === 0 && r.height === 0) return false;
        // Parts clipped by a scrolling or clipping ancestor are inside as far as the window goes.
        let clipper = el.parentElement;
        while (clipper && getComputedStyle(clipper).overflowY === 'visible')
          clipper = clipper.parentElement;
        const limit = clipper
          ? clipper.getBoundingClientRect()
          : { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
        const within = (a) =>
          a.left >= -0.5 &&
          a.top >= -0.5 &&
          a.right <= innerWidth + 0.5 &&
          a.bottom <= innerHeight + 0.5;
        return within(limit) ? false : !within(r);
      });
      return {
        window: { width: innerWidth, height: innerHeight },
        pageScrolls: root.scrollHeight > innerHeight || root.scrollWidth > innerWidth,
        outside: outside.map(
          (el) => el.tagName.toLowerCase() + (el.className ? `.${el.className}` : ''),
        ),
        main: box('main'),
        panel: box('.panel'),
        perch: box('.perch'),
        pair: box('.kolva-pair'),
        birds: [...document.querySelectorAll('.kolva')].map((el) => {
          const r = el.getBoundingClientRect();
          return { left: r.left, right: r.right, width: r.width, height: r.height };
        }),
        toolbar: box('.pet-controls'),
        status: box('.status'),
        card: box('.hud-card'),
        popover: box('.pet-settings'),
        background: getComputedStyle(document.body).backgroundColor,
        colours: colours.map(({ selector, property }) => {
          const el = document.querySelector(selector);
          return el ? getComputedStyle(el)[property] : null;
        }),
        badge: box('.badge'),
        gameName: box('.game-name'),
        gameCaret: box('.game-caret'),
        picker: box('.game-picker > button'),
        context: box('.context'),
        gameNameEllipsis:
          document.querySelector('.game-name') &&
          getComputedStyle(document.querySelector('.game-name')).textOverflow === 'ellipsis',
        badgeFontSize:
          document.querySelector('.badge') &&
          parseFloat(getComputedStyle(document.querySelector('.badge')).fontSize),
        listedGames: [...document.querySelectorAll('.game-list button')].map((el) =>
          el.textContent.trim(),
        ),
        statusEllipsis:
          document.querySelector('.status') &&
          getComputedStyle(document.querySelector('.status')).textOverflow === 'ellipsis',
      };
    },
    COLOURS.map(({ selector, property }) => ({ selector, property })),
  );
}

// Each colour of the table that the mode shows has its value.
function expectColours(m, problems) {
  COLOURS.forEach((entry, index) => {
    const actual = m.colours[index];
    if (actual === null) return;
    coloursSeen.add(index);
    if (actual !== entry.value)
      problems.push(`${entry.selector} ${entry.property}: ${actual} instead of ${entry.value}`);
  });
}

function near(actual, expected, what, problems) {
  if (actual === undefined || actual === null || Math.abs(actual - expected) > 0.5) {
    problems.push(`${what}: ${actual} instead of ${expected}`);
  }
}

function expectTrue(condition, what, problems) {
  if (!condition) problems.push(what);
}

// The screenshot is transparent where nothing is drawn: the window's corners, and for the
// compact page the strip beside the toolbar.
async function transparentCorners(file) {
  const png = PNG.sync.read(await readFile(file));
  const alpha = (x, y) => png.data[(y * png.width + x) * 4 + 3];
  return [
    alpha(0, 0),
    alpha(png.width - 1, 0),
    alpha(0, png.height - 1),
    alpha(png.width - 1, png.height - 1),
  ].every((a) => a === 0);
}

// Hides the second bird through the popover, so that the compact window is 240 wide.
async function showOneBird(page) {
  await page.getByRole('button', { name: 'Quorvantis settings' }).click();
  await page.locator('.pet-settings button', { hasText: 'Show one kolva' }).click();
  await page.getByRole('button', { name: 'Quorvantis settings' }).click();
}

// The three compact modes, with two birds (300 wide) or one (240 wide).
function collapsedModes(pair) {
  const width = pair ? 300 : 240;
  const content = width - 20;
  const suffix = pair ? 'pair' : 'single';
  const birds = (m, p) => {
    near(m.window.width, width, 'window width', p);
    near(m.birds.length, pair ? 2 : 1, 'birds', p);
    near(m.birds[0]?.width, 135, 'bird size', p);
    if (pair) near(m.birds[0]?.right - m.birds[1]?.left, 22, 'birds overlap', p);
    else near((m.birds[0]?.left + m.birds[0]?.right) / 2, width / 2, 'the bird centred', p);
    near(m.pair?.height, 135, 'bird row height', p);
    near(m.toolbar?.width, 164, 'toolbar width', p);
    near(m.perch?.height, 172, 'perch height', p);
    near(m.perch?.bottom, m.window.height - 10, 'perch at the bottom', p);
  };
  const prepare = async (page) => {
    if (!pair) await showOneBird(page);
  };
  return [
    {
      name: `collapsed-${suffix}`,
      script: connected,
      steps: async (page) => {
        await prepare(page);
        await page.getByRole('button', { name: 'Minimize panel' }).click();
      },
      expect: (m, p) => {
        birds(m, p);
        near(m.window.height, 192, 'window height', p);
        expectTrue(
          m.panel === null && m.status === null && m.card === null,
          'the perch shows alone',
          p,
        );
      },
    },
    {
      name: `card-${suffix}`,
      script: { ...connected, games: { error: LONG_ERROR } },
      steps: async (page) => {
        await expectText(page, '.error', 'did not answer');
        await prepare(page);
        await page.getByRole('button', { name: 'Minimize panel' }).click();
        await page.locator('.hud-card').waitFor();
      },
      expect: (m, p) => {
        birds(m, p);
        near(m.window.height, 290, 'window height', p);
        near(m.card?.height, 98, 'card height', p);
        near(m.card?.top, 10, 'card top', p);
        near(m.card?.width, content, 'card width', p);
        expectTrue(
          m.card?.scrollHeight > m.card?.clientHeight,
          'the card scrolls its long text',
          p,
        );
      },
    },
    {
      name: `popover-${suffix}`,
      script: connected,
      steps: async (page) => {
        await prepare(page);
        await page.getByRole('button', { name: 'Minimize panel' }).click();
        await page.getByRole('button', { name: 'Quorvantis settings' }).click();
        await page.locator('.pet-settings button', { hasText: 'Check for updates' }).click();
        await expectText(page, '.pet-settings p', 'Version 0.3.0 is available');
      },
      expect: (m, p) => {
        birds(m, p);
        near(m.window.height, 450, 'window height', p);
        near(m.window.height - m.popover?.bottom, 184, 'popover above the bottom', p);
        near(m.popover?.width, content, 'popover width', p);
        expectTrue(
          m.popover?.top >= 6 - 0.5,
          `popover inside the window (top ${m.popover?.top})`,
          p,
        );
        near(m.perch?.top - m.popover?.bottom, 2, 'popover above the perch', p);
        expectTrue(m.card === null, 'the card is hidden', p);
      },
    },
  ];
}

const modes = [
  {
    name: 'expanded',
    script: connected,
    steps: async () => {},
    expect: (m, p) => {
      near(m.panel?.width, 400, 'panel width', p);
      near(m.panel?.height, 474, 'panel height', p);
      near(m.perch?.height, 186, 'perch height', p);
      near(m.perch?.bottom, 670, 'perch bottom', p);
      near(m.birds[0]?.width, 125, 'bird size', p);
      expectTrue(m.status !== null, 'the status line shows', p);
    },
  },
  {
    name: 'expanded-long-status',
    script: { ...connected, hosted_chat: [] },
    steps: async (page) => {
      await page.locator('#question').fill('Which levels lose the most players?');
      await page.locator('#question').press('Enter');
      // A tool note with a long summary arrives while the answer is still under way.
      await page.evaluate((summary) => {
        const call = globalThis.webkit.messageHandlers.kolva.calls.find(
          (c) => c.cmd === 'hosted_chat',
        );
        const batch = JSON.stringify([[0, 0, { type: 'tool_call', summary }]]);
        globalThis.__kolvaChannel(call.args.events.__channel, batch);
      }, 'retention by level, cohort and platform for every playtest of the last ninety days');
      await expectText(page, '.status', 'Checking retention');
    },
    expect: (m, p) => {
      near(m.perch?.height, 186, 'perch height', p);
      expectTrue(
        m.status?.height < 24,
        `the status stays on one line (${m.status?.height}px high)`,
        p,
      );
      expectTrue(m.status?.width <= 400 + 0.5, 'the status within the perch', p);
      expectTrue(m.status?.scrollWidth > m.status?.clientWidth, 'the status is cut', p);
      expectTrue(m.statusEllipsis, 'the status ends in an ellipsis', p);
    },
  },
  {
    name: 'expanded-setup-error',
    script: { ...connected, games: { error: LONG_ERROR } },
    steps: async (page) => {
      await expectText(page, '.error', 'did not answer');
      // Choosing a mode from the keyboard shows the focus ring.
      await page.locator('input[value="key"]').focus();
      await page.keyboard.press('ArrowDown');
    },
    expect: (m, p) => {
      near(m.panel?.height, 474, 'panel height', p);
      expectTrue(
        m.colours.every(
          (value, index) => value !== null || !COLOURS[index].selector.includes('modes'),
        ),
        'the mode options show',
        p,
      );
    },
  },
  {
    name: 'expanded-long-game',
    script: {
      ...connected,
      games: { ok: { games: [{ gameId: 'g-1', name: LONG_GAME, environment: 'staging' }] } },
    },
    steps: async (page) => {
      await expectText(page, '.game-picker button', 'Lighthouse');
    },
    expect: (m, p) => {
      // One line of the bar's 11px type is well under two font sizes high.
      const line = 1.8 * (m.badgeFontSize ?? 0);
      expectTrue(
        m.badge?.height <= line + 0.5,
        `the badge stays on one line (${m.badge?.height}px high)`,
        p,
      );
      expectTrue(
        m.gameName?.height <= line + 0.5,
        `the game name stays on one line (${m.gameName?.height}px high)`,
        p,
      );
      expectTrue(
        m.gameName?.scrollWidth > m.gameName?.clientWidth && m.gameNameEllipsis,
        'the game name ends in an ellipsis',
        p,
      );
      near(m.gameCaret?.top, m.gameName?.top, 'the ▾ beside the name', p);
      expectTrue(m.gameCaret?.left >= m.gameName?.right - 0.5, 'the ▾ after the name', p);
      expectTrue(
        m.picker?.right <= m.context?.right - 18 + 0.5,
        'the picker inside the context bar',
        p,
      );
      expectTrue(
        m.badge?.right + 8 <= m.picker?.left + 0.5,
        'the badge and the picker 8px apart',
        p,
      );
    },
  },
  {
    // Entries of the games list that are no game are left out; the chat stays usable.
    name: 'expanded-games-with-gaps',
    script: {
      ...connected,
      games: {
        ok: {
          games: [
            null,
            42,
            { name: 'No id' },
            { gameId: 'g-1', name: 'Skyward', environment: 'staging' },
            null,
            { gameId: 'g-2', name: 'Deep Roots' },
          ],
        },
      },
    },
    steps: async (page) => {
      await expectText(page, '.game-picker button', 'Skyward');
      await page.locator('.game-picker button').click();
      await page.locator('.game-list').waitFor();
    },
    expect: (m, p) => {
      near(m.panel?.height, 474, 'panel height', p);
      expectTrue(
        m.listedGames.join(' | ') === 'Skyward · staging | Deep Roots · production',
        `the two games listed (${m.listedGames.join(' | ')})`,
        p,
      );
    },
  },
  {
    name: 'expanded-popover',
    script: connected,
    steps: async (page) => {
      await page.getByRole('button', { name: 'Quorvantis settings' }).click();
      await page.locator('.pet-settings button', { hasText: 'Check for updates' }).click();
      await expectText(page, '.pet-settings p', 'Version 0.3.0 is available');
    },
    expect: (m, p) => {
      near(m.window.height - m.popover?.bottom, 190, 'popover above the bottom', p);
      near(m.popover?.width, 400, 'popover width', p);
      near(m.panel?.height, 474, 'panel height', p);
    },
  },
  ...[true, false].flatMap((pair) => collapsedModes(pair)),
];

// Real presses on the first bird: under 4 pixels of travel a click, from 4 pixels a window drag
// whose click does nothing; the secondary and the middle button neither.
const presses = [
  { name: 'a 3-pixel press toggles the panel', dx: 3, button: 'left', drags: 0, panel: false },
  { name: 'a 4-pixel press moves the window', dx: 4, button: 'left', drags: 1, panel: true },
  { name: 'a secondary-button press does neither', dx: 12, button: 'right', drags: 0, panel: true },
  { name: 'a middle-button press does neither', dx: 12, button: 'middle', drags: 0, panel: true },
];

async function checkPress(browser, press) {
  const { page, context, errors } = await openPage(browser, {
    ...connected,
    'plugin:window|start_dragging': { ok: null },
  });
  try {
    const bird = page.locator('.kolva').first();
    await bird.waitFor();
    const box = await bird.boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down({ button: press.button });
    await page.mouse.move(x + press.dx, y);
    await page.mouse.up({ button: press.button });
    await page.waitForTimeout(100);
    const drags = await page.evaluate(
      () =>
        globalThis.webkit.messageHandlers.kolva.calls.filter(
          (c) => c.cmd === 'plugin:window|start_dragging',
        ).length,
    );
    const panel = await page.locator('.panel').count();
    const problems = [];
    near(drags, press.drags, 'window drags', problems);
    expectTrue(
      (panel === 1) === press.panel,
      `the panel ${press.panel ? 'stays open' : 'collapses'}`,
      problems,
    );
    if (errors.length > 0) problems.push(errors.join('; '));
    if (problems.length > 0) throw new Error(problems.join('; '));
    console.log(`ok: ${press.name}`);
    return 0;
  } catch (error) {
    console.log(`FAILED: ${press.name}: ${error.message}`);
    return 1;
  } finally {
    await context.close();
  }
}

async function main() {
  await build({ root: webRoot, logLevel: 'warn' });
  await mkdir(outDir, { recursive: true });
  const browser = await launchChromium();
  let failed = 0;
  try {
    for (const mode of modes) {
      const { page, context, errors } = await openPage(browser, mode.script);
      try {
        await page.locator('.kolva').first().waitFor();
        await mode.steps(page);
        // The back end would now size the window for the flags last sent.
        await page.setViewportSize(windowSize(await lastFlags(page)));
        await page.waitForTimeout(100);
        const m = await measure(page);
        const problems = [];
        mode.expect(m, problems);
        expectColours(m, problems);
        expectTrue(!m.pageScrolls, 'the page itself does not scroll', problems);
        expectTrue(m.outside.length === 0, `inside the window: ${m.outside.join(', ')}`, problems);
        near(m.main?.height, m.window.height, 'main fills the window', problems);
        expectTrue(
          m.background === 'rgba(0, 0, 0, 0)',
          `transparent body (${m.background})`,
          problems,
        );
        if (errors.length > 0) problems.push(errors.join('; '));
        const file = path.join(outDir, `mode-${mode.name}.png`);
        await page.screenshot({ path: file, omitBackground: true });
        expectTrue(await transparentCorners(file), 'transparent around the drawn parts', problems);
        if (problems.length > 0) throw new Error(problems.join('; '));
        console.log(`ok: ${mode.name} at ${m.window.width} x ${m.window.height}, ${file}`);
      } catch (error) {
        failed += 1;
        console.log(`FAILED: ${mode.name}: ${error.message}`);
      } finally {
        await context.close();
      }
    }
    for (const press of presses) failed += await checkPress(browser, press);
    const unseen = COLOURS.filter((entry, index) => !coloursSeen.has(index));
    if (unseen.length > 0) {
      failed += 1;
      console.log(
        `FAILED: colours never shown: ${unseen.map((e) => `${e.selector} ${e.property}`).join(', ')}`,
      );
    }
  } finally {
    await browser.close();
  }
  console.log(
    `window modes and bird presses: ${modes.length + presses.length} checked, ${failed} of them failed`,
  );
  process.exitCode = failed === 0 ? 0 : 1;
}

await main();
