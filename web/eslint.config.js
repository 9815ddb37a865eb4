// eslint's recommended rules on every script of the page, its build, tests
// and benchmark.
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['node_modules/'] },
  js.configs.recommended,
  {
    files: ['src/**/*.js'],
    languageOptions: { globals: { ...globals.browser, ...globals.worker } },
  },
  {
    files: ['test/**/*.mjs', 'tools/**/*.mjs', 'bench.mjs', 'eslint.config.js'],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    // Their functions given to the page run there.
    files: ['test/browser.mjs', 'test/surfaces.mjs', 'bench.mjs', 'tools/screenshots.mjs'],
    languageOptions: { globals: { ...globals.browser } },
  },
  {
    // A library for Emscripten's linker, which supplies these.
    files: ['core_library.js'],
    languageOptions: {
      sourceType: 'script',
      globals: {
        mergeInto: 'readonly',
        LibraryManager: 'readonly',
        Module: 'readonly',
        HEAPU8: 'readonly',
      },
    },
  },
  {
    rules: {
      'no-unused-vars': ['error', { args: 'after-used', caughtErrors: 'none' }],
      eqeqeq: 'error',
      'prefer-const': 'error',
      'no-var': 'error',
    },
  },
];
