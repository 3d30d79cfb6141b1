import { defineConfig } from 'vitest/config';

// The build output is embedded into the desktop host; its folder is given on
// the command line (--outDir) by the CMake build, and so are the build
// settings the interface carries (environment, checked by CMake).
declare const process: { env: Record<string, string | undefined> };

const LEGAL_BASE = process.env.KORVANE_LEGAL_BASE || 'https://www.luochengcrm.com/legal';

export default defineConfig({
  base: '/',
  define: { __KORVANE_LEGAL_BASE__: JSON.stringify(LEGAL_BASE) },
  esbuild: { jsx: 'automatic' },
  build: {
    target: 'es2022',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['./vitest.setup.ts'],
    include: [
      'app/**/*.test.{ts,tsx}',
      'frame/**/*.test.{ts,tsx}',
      'leads/**/*.test.{ts,tsx}',
      'orders/**/*.test.{ts,tsx}',
    ],
  },
});
