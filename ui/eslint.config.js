import js from '@eslint/js';
import globals from 'globals';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

// Imports flow one way: the modules (ui/orders, ui/leads) build on ui/frame;
// ui/frame reaches a module only where it places module views (the shell's
// view table, the workbench pages) and at start-up (main.tsx arms the
// stored reminders before the first screen); and one module reaches another
// only through that module's index.ts.
const MODULE_INSIDES = ['**/orders/*', '!**/orders/index', '**/leads/*', '!**/leads/index'];
const moduleInsides = (extra = []) => [
  'error',
  { patterns: [{ group: [...MODULE_INSIDES, ...extra], message: 'Reach another module through its index.ts.' }] },
];

export default tseslint.config(
  { ignores: ['dist', 'node_modules'] },
  {
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    files: ['**/*.{ts,tsx}'],
    languageOptions: { ecmaVersion: 2022, globals: globals.browser },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
    },
  },
  {
    files: ['frame/**/*.{ts,tsx}'],
    ignores: ['frame/shell/views.tsx', 'frame/workbench/**', 'frame/main.tsx'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              group: ['**/orders', '**/orders/*', '**/leads', '**/leads/*'],
              message: 'ui/frame shows module views only from shell/views.tsx and the workbench pages.',
            },
          ],
        },
      ],
    },
  },
  {
    files: [
      'frame/shell/views.tsx',
      'frame/workbench/**/*.{ts,tsx}',
      'frame/main.tsx',
      'orders/**/*.{ts,tsx}',
      'leads/**/*.{ts,tsx}',
    ],
    rules: { 'no-restricted-imports': moduleInsides() },
  },
);
