import { describe, expect, it } from 'vitest';
import { loadPreference, savePreference } from '../preferences.js';

function scopeWith(stored) {
  const items = new Map(Object.entries(stored));
  return {
    localStorage: {
      getItem: (key) => (items.has(key) ? items.get(key) : null),
      setItem: (key, value) => items.set(key, value),
    },
    items,
  };
}

describe('loadPreference', () => {
  const cases = [
    { name: 'absent', stored: {}, fallback: true, value: true },
    { name: 'stored false', stored: { k: 'false' }, fallback: true, value: false },
    { name: 'stored true', stored: { k: 'true' }, fallback: false, value: true },
    { name: 'JSON null', stored: { k: 'null' }, fallback: true, value: true },
    { name: 'not JSON', stored: { k: 'yes' }, fallback: false, value: false },
    { name: 'not a boolean', stored: { k: '1' }, fallback: true, value: true },
  ];
  for (const c of cases) {
    it(c.name, () => {
      expect(loadPreference('k', c.fallback, scopeWith(c.stored))).toBe(c.value);
    });
  }

  it('gives the default when local storage cannot be read', () => {
    const scope = {
      get localStorage() {
        throw new Error('SecurityError');
      },
    };
    expect(loadPreference('k', true, scope)).toBe(true);
    expect(() => savePreference('k', false, scope)).not.toThrow();
  });
});

it('savePreference stores JSON text', () => {
  const scope = scopeWith({});
  savePreference('kolva-paused', true, scope);
  expect(scope.items.get('kolva-paused')).toBe('true');
});
