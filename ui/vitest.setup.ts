import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

// Unmount what each test rendered (no global afterEach for Testing Library to hook).
afterEach(() => {
  cleanup();
});
