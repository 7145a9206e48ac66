// Opens the built page (dist/) in the system's headless Chromium (Debian `chromium`, never a
// downloaded browser) with a fake shell in place of the desktop shell's bridge.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { installFakeShell } from '../src/testing/fakeShell.js';

export const webRoot = fileURLToPath(new URL('..', import.meta.url));
export const defaultShotsDir = path.join(webRoot, '..', 'build', 'screenshots');
const ORIGIN = 'http://kolva.localhost';
const CONTENT_TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
};

export function launchChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

async function serveDist(context) {
  const dist = path.join(webRoot, 'dist');
  await context.route(`${ORIGIN}/**`, async (route) => {
    const { pathname } = new URL(route.request().url());
    const file = path.join(dist, pathname === '/' ? 'index.html' : pathname);
    if (!file.startsWith(dist)) return route.fulfill({ status: 404 });
    try {
      const body = await readFile(file);
      return route.fulfill({
        body,
        contentType: CONTENT_TYPES[path.extname(file)] ?? 'application/octet-stream',
      });
    } catch {
      return route.fulfill({ status: 404 });
    }
  });
}

// A new browser context at the given window size with the page loaded against `script`.
export async function openPage(browser, script, { width = 420, height = 680 } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1 });
  await serveDist(context);
  await context.addInitScript(installFakeShell, script);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${ORIGIN}/`);
  return { page, context, errors };
}

export async function expectText(page, selector, text) {
  await page.locator(selector, { hasText: text }).first().waitFor({ timeout: 5000 });
}
