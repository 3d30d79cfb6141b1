/**
 * Puts text on the clipboard and settles only when the write did: a refused
 * write (no permission, no focus) or a web view without a clipboard rejects,
 * so the caller never reports a copy that did not happen.
 */
export async function copyText(text: string): Promise<void> {
  const clipboard = typeof navigator === 'undefined' ? undefined : navigator.clipboard;
  if (!clipboard) throw new Error('');
  await clipboard.writeText(text);
}
