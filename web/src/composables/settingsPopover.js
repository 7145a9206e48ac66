// The settings popover's entries that reach the shell: the release check and the maker's two
// pages. Their failures show as the popover's own notice, never in the error banner; the notice
// stays until the next one, also while the popover is closed.

import { ref } from 'vue';
import { invoke } from '../bridge.js';
import { siteOrigin } from '../settings.js';
import { pageContext } from './pageContext.js';

const HOME_PAGE = `${siteOrigin}/`;
const DOWNLOAD_PAGE = `${siteOrigin}/kolva/`;

export function createSettingsPopover() {
  const notice = ref('');

  async function checkForUpdates() {
    try {
      const release = await invoke('check_updates');
      notice.value =
        release.available === true
          ? `Version ${release.latest} is available on the download page.`
          : `Version ${release.current} is current.`;
    } catch {
      notice.value = 'Release information is unavailable. Check the download page.';
    }
  }

  async function openDownloads() {
    try {
      await invoke('open_downloads');
    } catch {
      notice.value = `Could not open downloads. Visit ${DOWNLOAD_PAGE}.`;
    }
  }

  async function openWebsite() {
    try {
      await invoke('open_website');
    } catch {
      notice.value = `Could not open the browser. Visit ${HOME_PAGE}.`;
    }
  }

  return { notice, checkForUpdates, openDownloads, openWebsite };
}

const context = pageContext('settings popover');

export function provideSettingsPopover() {
  return context.provide(createSettingsPopover());
}

export const useSettingsPopover = context.use;
