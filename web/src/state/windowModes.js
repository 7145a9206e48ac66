// The window modes and what changes them: the panel, the activity card, the settings popover and
// the birds on the perch. The back end sizes the window from the four flags that syncWindow
// sends; the steps below send them right after changing the state, and the change watch sends
// them once more for every batch of changes to the card, the wait or the popover, before the page
// is drawn again.

import { computed, watch } from 'vue';
import { closeWindow, invoke, startDragging } from '../bridge.js';
import { siteOrigin } from '../settings.js';
import { failureText } from './failure.js';
import { PAUSED_KEY, SHOW_BOTH_KEY, savePreference } from './preferences.js';

const DRAG_FAILED = 'Could not move the window. Try dragging again.';
// How far a press on a bird must travel, in CSS pixels, before it moves the window.
const DRAG_DISTANCE = 4;

export const HOME_PAGE = `${siteOrigin}/`;
export const DOWNLOAD_PAGE = `${siteOrigin}/kolva/`;

export function windowSteps(page) {
  const { state } = page;

  // The activity card shows above the collapsed perch while it is wanted and the popover is shut.
  const cardShown = computed(() => !state.expanded && state.hudRequested && !state.settingsOpen);

  // The steps' own calls: a failure shows nowhere, the window simply keeps its size.
  function syncQuietly() {
    page.syncWindow().catch(() => {});
  }

  function togglePanel() {
    state.settingsOpen = false;
    state.expanded = !state.expanded;
    syncQuietly();
  }

  function openChat() {
    state.settingsOpen = false;
    state.expanded = true;
    syncQuietly();
  }

  // From the open panel it collapses to the card; collapsed it shows or hides the card.
  function toggleActivity() {
    state.hudRequested = state.expanded ? true : !state.hudRequested;
    state.settingsOpen = false;
    state.expanded = false;
    syncQuietly();
  }

  function toggleSettings() {
    state.settingsOpen = !state.settingsOpen;
  }

  function toggleShowBoth() {
    state.showBoth = !state.showBoth;
    savePreference(SHOW_BOTH_KEY, state.showBoth);
    syncQuietly();
  }

  function togglePaused() {
    state.paused = !state.paused;
    savePreference(PAUSED_KEY, state.paused);
  }

  async function beginWindowDrag() {
    if (!state.inDesktopShell) return;
    try {
      await startDragging();
    } catch {
      state.errorMessage = DRAG_FAILED;
    }
  }

  function startWindowDrag(event) {
    if (event.button !== 0) return;
    beginWindowDrag();
  }

  function quit() {
    closeWindow().catch(() => {});
  }

  async function checkForUpdates() {
    try {
      const status = await invoke('check_updates');
      state.settingsNotice =
        status.available === true
          ? `Version ${status.latest} is available on the download page.`
          : `Version ${status.current} is current.`;
    } catch {
      state.settingsNotice = 'Release information is unavailable. Check the download page.';
    }
  }

  async function openDownloads() {
    try {
      await invoke('open_downloads');
    } catch {
      state.settingsNotice = `Could not open downloads. Visit ${DOWNLOAD_PAGE}.`;
    }
  }

  async function openWebsite() {
    try {
      await invoke('open_website');
    } catch {
      state.settingsNotice = `Could not open the browser. Visit ${HOME_PAGE}.`;
    }
  }

  // A press on a bird is a click unless it travels 4 pixels, which makes it a window drag.
  function birdPointerDown(event) {
    if (event.button !== 0 || !event.isPrimary) return;
    state.dragged = false;
    state.pointerStart = { x: event.clientX, y: event.clientY, pointerId: event.pointerId };
    event.currentTarget?.setPointerCapture?.(event.pointerId);
  }

  function birdPointerMove(event) {
    const start = state.pointerStart;
    if (start === null || event.pointerId !== start.pointerId || (event.buttons & 1) === 0) return;
    if (Math.hypot(event.clientX - start.x, event.clientY - start.y) < DRAG_DISTANCE) return;
    state.dragged = true;
    state.pointerStart = null;
    const button = event.currentTarget;
    if (button?.hasPointerCapture?.(event.pointerId)) button.releasePointerCapture(event.pointerId);
    beginWindowDrag();
  }

  function birdPointerEnd() {
    state.pointerStart = null;
  }

  // A keyboard click (click count 0) always toggles; after a drag the press's own click does not.
  function birdClick(event) {
    if (event.detail === 0 || !state.dragged) togglePanel();
  }

  return {
    cardShown,
    togglePanel,
    openChat,
    toggleActivity,
    toggleSettings,
    toggleShowBoth,
    togglePaused,
    startWindowDrag,
    quit,
    checkForUpdates,
    openDownloads,
    openWebsite,
    birdPointerDown,
    birdPointerMove,
    birdPointerEnd,
    birdClick,
  };
}

// Adds the window steps to the page and starts its two watches; call it from App's setup so the
// watches live as long as the page.
export function useWindowModes(page) {
  const { state } = page;
  Object.assign(page, windowSteps(page));

  watch([page.hud, () => state.busy, () => state.settingsOpen], async () => {
    try {
      await page.syncWindow();
    } catch (failure) {
      state.errorMessage = failureText(failure);
    }
  });

  // Anything worth seeing (a wait, an error, an answer, a recovered question) asks for the card;
  // only the Activity button takes the request back.
  watch(page.hasActivity, (active, before) => {
    if (active && !before) state.hudRequested = true;
  });

  return page;
}
