// The interface bundle over plain HTTP on 127.0.0.1, served as the desktop
// program serves it from app://localhost: the files from memory, each with
// the program's content type, and the entry page for every path that names
// no file (the interface routes on its own). For running the same bundle in
// a browser.
import { readFileSync, readdirSync } from 'node:fs';
import http from 'node:http';
import { join } from 'node:path';

// The program's table (host/assets.cpp).
const TYPES = {
  html: 'text/html; charset=utf-8',
  htm: 'text/html; charset=utf-8',
  js: 'text/javascript; charset=utf-8',
  mjs: 'text/javascript; charset=utf-8',
  css: 'text/css; charset=utf-8',
  json: 'application/json',
  map: 'application/json',
  svg: 'image/svg+xml',
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  ico: 'image/x-icon',
  woff: 'font/woff',
  woff2: 'font/woff2',
  ttf: 'font/ttf',
  txt: 'text/plain; charset=utf-8',
  wasm: 'application/wasm',
};

export function contentType(name) {
  const dot = name.lastIndexOf('.');
  const ext = dot < 0 || name.lastIndexOf('/') > dot ? '' : name.slice(dot + 1).toLowerCase();
  return TYPES[ext] || 'application/octet-stream';
}

function readTree(root, prefix = '', files = new Map()) {
  for (const entry of readdirSync(join(root, prefix), { withFileTypes: true })) {
    const rel = `${prefix}/${entry.name}`;
    if (entry.isDirectory()) readTree(root, rel, files);
    else if (entry.isFile()) files.set(rel, { body: readFileSync(join(root, rel)), type: contentType(rel) });
  }
  return files;
}

/** The file answering `path`: itself, `path`.html, `path`/index.html, else the entry page. */
export function lookup(files, path) {
  const p = path.startsWith('/') ? path : `/${path}`;
  return files.get(p) || files.get(`${p}.html`) || files.get(`${p.replace(/\/$/, '')}/index.html`) || files.get('/index.html');
}

/** Serves the folder `root` on a free port of 127.0.0.1: {url, close()}. */
export async function serveStatic(root) {
  const files = readTree(root);
  if (!files.has('/index.html')) throw new Error(`${root} has no index.html`);
  const server = http.createServer((req, res) => {
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    } catch {
      path = '/';
    }
    const f = lookup(files, path);
    res.writeHead(200, { 'content-type': f.type, 'content-length': f.body.length });
    res.end(req.method === 'HEAD' ? undefined : f.body);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
