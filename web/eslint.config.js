import js from '@eslint/js';
import vue from 'eslint-plugin-vue';
import prettier from 'eslint-config-prettier';
import globals from 'globals';

export default [
  { ignores: ['dist/**', 'node_modules/**'] },
  js.configs.recommended,
  ...vue.configs['flat/recommended'],
  {
    files: ['**/*.{js,mjs,vue}'],
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'module',
      globals: { ...globals.browser },
    },
    rules: {
      // The components are named for what they show inside one page: App, ChatView, ...
      'vue/multi-word-component-names': 'off',
    },
  },
  {
    // The build, test and screenshot scripts run under Node.js.
    files: ['scripts/**', '*.config.js', 'src/**/__tests__/**', 'src/testing/**'],
    languageOptions: { globals: { ...globals.node } },
  },
  // Formatting is Prettier's job; its rules win over any stylistic rule above.
  prettier,
];
