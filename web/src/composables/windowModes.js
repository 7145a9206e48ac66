// The window modes and what changes them: the panel, the activity card, the settings popover
// and the birds on the perch. The back end sizes the window from the four flags that
// syncWindow sends; the steps below send them right after changing the state, and the change
// watch sends them once more for every batch of changes to the card, the wait or the popover,
// before the page is drawn again.

import { computed, ref, watch } from 'vue';
import { invoke } from '../bridge.js';
import { PAUSED_KEY, SHOW_BOTH_KEY, loadPreference, savePreference } from './preferences.js';
import { pageContext } from './pageContext.js';

// Call it from a component's setup (or an effect scope): its two watches live as long as that.
export function createWindowModes(status) {
  const { busy } = status;
  // The panel is open; false is the compact page.
  const expanded = ref(true);
  const settingsOpen = ref(false);
  // The collapsed activity card is wanted.
  const hudRequested = ref(false);
  // The two stored preferences: both birds shown, and their animations paused.
  const showBoth = ref(loadPreference(SHOW_BOTH_KEY, true));
  const paused = ref(loadPreference(PAUSED_KEY, false));

  const hud = computed(() => !expanded.value && (settingsOpen.value || hudRequested.value));
  // The activity card shows above the collapsed perch while it is wanted and the popover is shut.
  const cardShown = computed(() => !expanded.value && hudRequested.value && !settingsOpen.value);
  // The four window-mode flags that set_expanded sends, as they stand.
  const windowFlags = computed(() => ({
    expanded: expanded.value,
    pair: showBoth.value,
    hud: hud.value,
    preferences: settingsOpen.value,
  }));

  // Sends the window-mode flags; outside the desktop shell it does nothing.
  async function syncWindow() {
    if (!status.inDesktopShell) return;
    await invoke('set_expanded', { ...windowFlags.value });
  }

  // The steps' own calls: a failure shows nowhere, the window simply keeps its size.
  function syncQuietly() {
    syncWindow().catch(() => {});
  }

  function togglePanel() {
    settingsOpen.value = false;
    expanded.value = !expanded.value;
    syncQuietly();
  }

  function openChat() {
    settingsOpen.value = false;
    expanded.value = true;
    syncQuietly();
  }

  // From the open panel it collapses to the card; collapsed it shows or hides the card.
  function toggleActivity() {
    hudRequested.value = expanded.value ? true : !hudRequested.value;
    settingsOpen.value = false;
    expanded.value = false;
    syncQuietly();
  }

  function toggleSettings() {
    settingsOpen.value = !settingsOpen.value;
  }

  function toggleShowBoth() {
    showBoth.value = !showBoth.value;
    savePreference(SHOW_BOTH_KEY, showBoth.value);
    syncQuietly();
  }

  function togglePaused() {
    paused.value = !paused.value;
    savePreference(PAUSED_KEY, paused.value);
  }

  watch([hud, busy, settingsOpen], async () => {
    try {
      await syncWindow();
    } catch (failure) {
      status.showFailure(failure);
    }
  });

  // Anything worth seeing (a wait, an error, an answer, a recovered question) asks for the card;
  // only the Activity button takes the request back.
  watch(status.hasActivity, (active, before) => {
    if (active && !before) hudRequested.value = true;
  });

  return {
    expanded,
    settingsOpen,
    hudRequested,
    showBoth,
    paused,
    hud,
    cardShown,
    windowFlags,
    syncWindow,
    togglePanel,
    openChat,
    toggleActivity,
    toggleSettings,
    toggleShowBoth,
    togglePaused,
  };
}

const context = pageContext('window modes');

export function provideWindowModes(status) {
  return context.provide(createWindowModes(status));
}

export const useWindowModes = context.use;
