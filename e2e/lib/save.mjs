// The native save-as dialog, answered the way a person would: under Xvfb the
// harness finds the dialog window by its title, focuses it and types a full
// path into its name field. The host's real dialog runs; nothing in the app
// knows it is being driven.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

/** Waits for the dialog titled `title`, then saves to `path` (or cancels when `path` is null). */
export async function answerSaveDialog(title, path) {
  const { stdout } = await run('xdotool', ['search', '--sync', '--onlyvisible', '--name', title], { timeout: 15000 });
  const wid = stdout.trim().split('\n')[0];
  await run('xdotool', ['windowfocus', '--sync', wid]);
  if (path === null) {
    await run('xdotool', ['key', '--window', wid, 'Escape']);
    return;
  }
  await run('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
  await run('xdotool', ['type', '--delay', '10', path]);
  await run('xdotool', ['key', 'Return']);
}
