import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

// Unmount what each test rendered (no global afterEach for Testing Library to hook).
afterEach(() => {
  cleanup();
});

// jsdom 26, the last jsdom that runs on Node 18, cannot read a Blob back (no
// text() or arrayBuffer()); WebKit, where the interface runs, can. Its
// FileReader waits on setImmediate, which fake timers hold back, so read the
// bytes jsdom keeps behind the Blob instead. Newer jsdoms skip this.
if (typeof Blob.prototype.text !== 'function') {
  const bytesOf = (blob: Blob): Uint8Array => {
    const impl = Object.getOwnPropertySymbols(blob).find((key) => key.description === 'impl');
    const buffer = impl && (blob as unknown as Record<symbol, { _buffer?: Uint8Array }>)[impl]?._buffer;
    if (!buffer) throw new Error('vitest.setup.ts: this jsdom keeps Blob bytes elsewhere; update the Blob reader');
    return buffer;
  };
  Blob.prototype.text = function (this: Blob) {
    return Promise.resolve(new TextDecoder().decode(bytesOf(this)));
  };
  Blob.prototype.arrayBuffer = function (this: Blob) {
    const bytes = bytesOf(this);
    return Promise.resolve(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer);
  };
}
