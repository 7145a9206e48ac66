// A value that the components of one page share: App creates it once and provides it, and each
// component that needs it injects it. Nothing is kept between pages, so every mounted App (and
// every test) starts from fresh values.

import { inject, provide } from 'vue';

export function pageContext(name) {
  const key = Symbol(name);
  return {
    provide(value) {
      provide(key, value);
      return value;
    },
    use() {
      const value = inject(key, null);
      if (value === null) throw new Error(`${name} is used outside the page that provides it`);
      return value;
    },
  };
}
