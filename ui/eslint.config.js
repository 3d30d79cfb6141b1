import js from '@eslint/js';
import globals from 'globals';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

// Imports flow one way: app → modules → frame. ui/app (entry, shell, workbench,
// account page) places the module views; the modules (ui/orders, ui/leads)
// build on ui/frame and reach one another, like the app reaches them, only
// through the module's index.ts; ui/frame, the base, imports neither.
const APP = ['**/app', '**/app/*'];
const MODULES = ['**/orders', '**/orders/*', '**/leads', '**/leads/*'];
const MODULE_INSIDES = ['**/orders/*', '!**/orders/index', '**/leads/*', '!**/leads/index'];
const restrict = (...patterns) => ['error', { patterns }];
const NO_APP = { group: APP, message: 'ui/app sits on top: nothing below it imports it.' };
const FRONT_DOORS = { group: MODULE_INSIDES, message: 'Reach a module through its index.ts.' };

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
    rules: {
      'no-restricted-imports': restrict(NO_APP, {
        group: MODULES,
        message: 'ui/frame is the base the modules build on: it imports no module.',
      }),
    },
  },
  {
    files: ['orders/**/*.{ts,tsx}', 'leads/**/*.{ts,tsx}'],
    rules: { 'no-restricted-imports': restrict(NO_APP, FRONT_DOORS) },
  },
  {
    files: ['app/**/*.{ts,tsx}'],
    rules: { 'no-restricted-imports': restrict(FRONT_DOORS) },
  },
);
