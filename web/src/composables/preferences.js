// The page's two preferences, kept as JSON booleans in the web view's local storage.

export const SHOW_BOTH_KEY = 'kolva-show-both';
export const PAUSED_KEY = 'kolva-paused';

function storageOf(scope) {
  try {
    return scope.localStorage ?? null;
  } catch {
    return null;
  }
}

// The stored value of `key`, or `fallback` when it is absent, null, not valid JSON, not a
// boolean, or local storage cannot be read.
export function loadPreference(key, fallback, scope = globalThis) {
  try {
    const text = storageOf(scope)?.getItem(key);
    if (text === null || text === undefined) return fallback;
    const value = JSON.parse(text);
    return typeof value === 'boolean' ? value : fallback;
  } catch {
    return fallback;
  }
}

// Stores `value` as JSON text; a failed write only means the choice lasts until the next load.
export function savePreference(key, value, scope = globalThis) {
  try {
    storageOf(scope)?.setItem(key, JSON.stringify(value));
  } catch {
    // Ignored on purpose.
  }
}
