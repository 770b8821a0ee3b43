// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { readChosenFile } from './readChosenFile';

describe('reading a file chosen in the browser', () => {
  const chosen = (name: string, size: number) => ({ name, size, arrayBuffer: vi.fn(async () => new ArrayBuffer(3)) });

  it.each([
    ['a package', 'Notes.TERVALON (2)', 1_073_741_825, 'This .tervalon file is too large to import.'],
    ['a MarginNote package', 'Study.marginpkg', 3 * 1_073_741_824, 'This MarginNote package is too large to import.'],
  ])('refuses %s past the limit without reading it', async (_case, name, size, message) => {
    const file = chosen(name, size);
    await expect(readChosenFile(file)).rejects.toThrow(message);
    expect(file.arrayBuffer).not.toHaveBeenCalled();
  });

  it.each([
    ['a package at the limit', 'Notes.tervalon', 1_073_741_824],
    ['a MarginNote package at the limit', 'Study.MARGINPKG', 1_073_741_824],
    ['a document of any size', 'Atlas.pdf', 4_000_000_000],
  ])('reads %s', async (_case, name, size) => {
    await expect(readChosenFile(chosen(name, size))).resolves.toHaveProperty('byteLength', 3);
  });
});
