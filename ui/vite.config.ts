import { defineConfig } from 'vitest/config';

// The build output is embedded into the desktop host; its folder is given on
// the command line (--outDir) by the CMake build.
export default defineConfig({
  base: '/',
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
    include: ['frame/**/*.test.{ts,tsx}', 'leads/**/*.test.{ts,tsx}', 'orders/**/*.test.{ts,tsx}'],
  },
});
