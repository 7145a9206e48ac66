// Opens the built page in headless Chromium with a fake shell in place of the desktop shell's
// bridge, checks the setup view and a streamed hosted answer, and saves a screenshot of each.
//
//   node scripts/preview-shots.mjs [output folder]   (default: ../build/screenshots)
//
// It uses the system's Chromium (Debian `chromium`), never a downloaded browser.
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { build } from 'vite';
import { defaultShotsDir, expectText, launchChromium, openPage, webRoot } from './chromiumPage.mjs';

const outDir = path.resolve(process.argv[2] ?? defaultShotsDir);

const saved = {
  connected: true,
  base: 'https://api.quorvantis.io',
  dashboard: 'https://app.quorvantis.io',
};
const scripts = {
  setup: { set_expanded: { ok: null }, settings: { ok: { connected: false } } },
  chat: {
    set_expanded: { ok: null },
    settings: { ok: { ...saved, mode: 'key', model: '' } },
    games: {
      ok: {
        games: [
          { gameId: 'g-1', name: 'Skyward', environment: 'staging' },
          { gameId: 'g-2', name: 'Deep Roots' },
        ],
      },
    },
    pending_request: { ok: null },
    hosted_chat: {
      events: [
        { type: 'tool_call', summary: 'retention by level' },
        { type: 'text_delta', text: 'Most players who quit leave during level 3, ' },
        { type: 'text_delta', text: 'right after the first boss.' },
        {
          type: 'insight_card',
          card: { title: 'Level 3 drop-off', body: '41% of new players stop here.' },
        },
        { type: 'text_delta', text: 'Playtest notes mention the checkpoint spacing.' },
        { type: 'done', conversationId: 'conv-1' },
      ],
      ok: null,
    },
    clear_pending: { ok: null },
  },
};

async function main() {
  await build({ root: webRoot, logLevel: 'warn' });
  await mkdir(outDir, { recursive: true });
  const browser = await launchChromium();
  let failed = 0;
  const check = async (name, steps) => {
    const { page, context, errors } = await openPage(browser, scripts[name]);
    try {
      await steps(page);
      if (errors.length > 0) throw new Error(errors.join('; '));
      const file = path.join(outDir, `${name}.png`);
      await page.screenshot({ path: file });
      console.log(`ok: ${name} view, ${file}`);
    } catch (error) {
      failed += 1;
      console.log(`FAILED: ${name} view: ${error.message}`);
    } finally {
      await context.close();
    }
  };
  try {
    await check('setup', async (page) => {
      await expectText(page, '.setup h2', 'A little company.');
      await page.locator('input[value="key"]').check();
      await expectText(page, 'button.primary', 'Save connection');
      // The browser's own checks hold the submit back: an empty required field, a bad origin.
      await page.locator('button.primary').click();
      await page.locator('#token').fill('qvt_live_example');
      await page.locator('summary').click();
      await page.locator('#base').fill('not an origin');
      await page.locator('button.primary').click();
      const sent = await page.evaluate(() =>
        globalThis.webkit.messageHandlers.kolva.calls.map((c) => c.cmd),
      );
      if (sent.join() !== 'set_expanded,settings') throw new Error(`the form sent ${sent.join()}`);
      await page.locator('#base').fill('https://api.quorvantis.io');
      await page.locator('input[value="signin"]').check();
      await expectText(page, 'button.primary', 'Connect Quorvantis');
    });
    await check('chat', async (page) => {
      await expectText(page, '.game-picker button', 'Skyward ▾');
      await page.locator('#question').fill('Why do new players quit?');
      await page.locator('#question').press('Enter');
      await expectText(page, '.status', 'Your answer is ready.');
      await expectText(page, 'article.assistant p', '41% of new players stop here.');
    });
  } finally {
    await browser.close();
  }
  console.log(`preview screenshots: 2 views checked, ${failed} of them failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}

await main();
