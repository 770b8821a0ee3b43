import { afterEach, describe, expect, it, vi } from 'vitest';
import { copyToClipboard } from './clipboard';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function withCopyCommand(result: boolean) {
  const copied: string[] = [];
  Object.defineProperty(document, 'execCommand', {
    configurable: true,
    value: (command: string) => {
      copied.push(`${command}:${(document.activeElement as HTMLTextAreaElement).value}`);
      return result;
    },
  });
  return copied;
}

describe('copying to the clipboard', () => {
  it('uses the clipboard API when it accepts the text', async () => {
    const writeText = vi.fn(async () => {});
    vi.stubGlobal('navigator', { clipboard: { writeText } });
    const copied = withCopyCommand(true);
    await copyToClipboard('hello');
    expect(writeText).toHaveBeenCalledWith('hello');
    expect(copied).toEqual([]);
  });

  it('falls back to the copy command and puts the focus back', async () => {
    vi.stubGlobal('navigator', { clipboard: { writeText: async () => Promise.reject(new Error('denied')) } });
    const copied = withCopyCommand(true);
    const field = document.createElement('input');
    document.body.append(field);
    field.focus();
    await copyToClipboard('fallback');
    expect(copied).toEqual(['copy:fallback']);
    expect(document.activeElement).toBe(field);
    expect(document.querySelectorAll('textarea')).toHaveLength(0);
    field.remove();
  });

  it('fails with its own text when the copy command fails, leaving no field behind', async () => {
    vi.stubGlobal('navigator', {});
    withCopyCommand(false);
    await expect(copyToClipboard('x')).rejects.toThrow('Clipboard copy failed');
    expect(document.querySelectorAll('textarea')).toHaveLength(0);
  });
});
