// Puts a text on the clipboard: the clipboard API where the engine grants it,
// else the document's copy command on a hidden field.

const fieldStyle = 'position:fixed;top:0;left:-10000px;opacity:0;';

function runCopyCommand(): boolean {
  try {
    return typeof document.execCommand === 'function' && document.execCommand('copy');
  } catch {
    return false;
  }
}

export async function copyToClipboard(text: string): Promise<void> {
  if (typeof navigator !== 'undefined' && typeof navigator.clipboard?.writeText === 'function') {
    try {
      await navigator.clipboard.writeText(text);
      return;
    } catch {
      // Refused (no permission, no focus): the copy command still works from a click.
    }
  }
  const focused = document.activeElement;
  const selection = document.getSelection();
  const ranges: Range[] = [];
  for (let i = 0; selection && i < selection.rangeCount; i += 1) ranges.push(selection.getRangeAt(i).cloneRange());
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('style', fieldStyle);
  document.body.appendChild(field);
  try {
    field.focus();
    field.select();
    if (!runCopyCommand()) throw new Error('Clipboard copy failed');
  } finally {
    field.remove();
    if (focused instanceof HTMLElement) focused.focus({ preventScroll: true });
    if (selection) {
      selection.removeAllRanges();
      for (const range of ranges) selection.addRange(range);
    }
  }
}
