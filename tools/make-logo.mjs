#!/usr/bin/env node
// Draws the login logo (ui/style/logo.png): a dark-green rounded square with a
// cream route line joining two dots, 512 x 512 with transparency.
// Usage: node tools/make-logo.mjs [output.png]

import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const SIZE = 512;
const GREEN = [0x2f, 0x5d, 0x50];
const CREAM = [0xf6, 0xee, 0xd9];
const CORNER = 116;
const LINE_HALF = 17;
const DOT = 42;
const HOLE = 17;

// The route: a cubic curve from the lower-left dot to the upper-right dot.
const P = [
  [150, 362],
  [318, 378],
  [194, 146],
  [362, 150],
];

function bezier(t) {
  const u = 1 - t;
  const a = u * u * u;
  const b = 3 * u * u * t;
  const c = 3 * u * t * t;
  const d = t * t * t;
  return [
    a * P[0][0] + b * P[1][0] + c * P[2][0] + d * P[3][0],
    a * P[0][1] + b * P[1][1] + c * P[2][1] + d * P[3][1],
  ];
}

const route = [];
for (let i = 0; i <= 200; i++) route.push(bezier(i / 200));

function segmentDistance(px, py, [ax, ay], [bx, by]) {
  const dx = bx - ax;
  const dy = by - ay;
  const t = Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(px - (ax + t * dx), py - (ay + t * dy));
}

function routeDistance(px, py) {
  let best = Infinity;
  for (let i = 1; i < route.length; i++) {
    best = Math.min(best, segmentDistance(px, py, route[i - 1], route[i]));
  }
  return best;
}

// Signed distance to the rounded square (negative inside).
function squareDistance(px, py) {
  const h = SIZE / 2;
  const qx = Math.abs(px - h) - (h - CORNER);
  const qy = Math.abs(py - h) - (h - CORNER);
  const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0));
  return outside + Math.min(Math.max(qx, qy), 0) - CORNER;
}

// Coverage from a signed distance, one pixel of anti-aliasing.
const cover = (d) => Math.max(0, Math.min(1, 0.5 - d));

const [start, end] = [P[0], P[3]];
const rows = [];
for (let y = 0; y < SIZE; y++) {
  const row = Buffer.alloc(1 + SIZE * 4);
  for (let x = 0; x < SIZE; x++) {
    const px = x + 0.5;
    const py = y + 0.5;
    const alpha = cover(squareDistance(px, py));
    let cream = 0;
    if (alpha > 0) {
      const dStart = Math.hypot(px - start[0], py - start[1]);
      const dEnd = Math.hypot(px - end[0], py - end[1]);
      const line = cover(routeDistance(px, py) - LINE_HALF);
      const dots = Math.max(cover(dStart - DOT), cover(dEnd - DOT));
      cream = Math.max(line, dots);
      // The starting dot is a ring: its green centre marks the pick-up.
      cream = Math.min(cream, 1 - cover(dStart - HOLE));
    }
    const o = 1 + x * 4;
    for (let k = 0; k < 3; k++) row[o + k] = Math.round(GREEN[k] + (CREAM[k] - GREEN[k]) * cream);
    row[o + 3] = Math.round(alpha * 255);
  }
  rows.push(row);
}

const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

const header = Buffer.alloc(13);
header.writeUInt32BE(SIZE, 0);
header.writeUInt32BE(SIZE, 4);
header[8] = 8; // bit depth
header[9] = 6; // RGBA
const png = Buffer.concat([
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk('IHDR', header),
  chunk('IDAT', deflateSync(Buffer.concat(rows), { level: 9 })),
  chunk('IEND', Buffer.alloc(0)),
]);

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2] ?? join(here, '..', 'ui', 'style', 'logo.png');
writeFileSync(out, png);
console.log(`wrote ${out} (${png.length} bytes)`);
