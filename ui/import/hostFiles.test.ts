// Picking and the host's file operations, against the shared fake bridge.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, uninstallFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import { readBookFile } from '../store/bookFiles';
import { importNativeDocument, savePackageFile } from './hostFiles';
import { pickDocument } from './pickDocument';

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => {
  uninstallFakeBridge();
  vi.unstubAllGlobals();
});

describe('the host copy of a picked document', () => {
  it("gives the copy's path, size and the host's hash without reading it back", async () => {
    const id = '0f8fad5b-d9cb-469f-a165-70867728950e';
    const hash = 'ab'.repeat(32);
    bridge.handlers.import_native_document = () => [`books/${id}.bin`, 3, hash];
    await expect(importNativeDocument('/home/reader/a.pdf', id)).resolves.toMatchObject({
      path: `books/${id}.bin`,
      size: 3,
      sha256: hash,
    });
    expect(bridge.commands()).toEqual(['import_native_document']);
  });

  it('asks the host to refuse a source over the limit before it copies, failing with the limit error', async () => {
    const id = '0f8fad5b-d9cb-469f-a165-70867728950e';
    bridge.handlers.import_native_document = () => {
      throw 'The document is larger than its import allows';
    };
    const tooLarge = new Error('too large');
    await expect(importNativeDocument('/home/reader/a.tervalon', id, { maxBytes: 10, tooLarge: () => tooLarge })).rejects.toBe(tooLarge);
    expect(bridge.calls.map((call) => [call.cmd, call.payload])).toEqual([
      ['import_native_document', { uri: '/home/reader/a.tervalon', id, maxBytes: 10 }],
    ]);
  });

  it('removes a copy over the limit unread, failing with the limit error', async () => {
    const id = '0f8fad5b-d9cb-469f-a165-70867728950e';
    bridge.handlers.import_native_document = () => [`books/${id}.bin`, 11, 'cd'.repeat(32)];
    bridge.handlers['plugin:fs|remove'] = () => null;
    const tooLarge = new Error('too large');
    await expect(importNativeDocument('/home/reader/a.tervalon', id, { maxBytes: 10, tooLarge: () => tooLarge })).rejects.toBe(tooLarge);
    expect(bridge.calls.map((call) => [call.cmd, call.payload])).toEqual([
      ['import_native_document', { uri: '/home/reader/a.tervalon', id, maxBytes: 10 }],
      ['plugin:fs|remove', { path: `books/${id}.bin`, options: { baseDir: 14 } }],
    ]);
  });

  it.each([
    ['a view into a larger buffer', () => new Uint8Array(Uint8Array.of(9, 1, 2, 3, 9).buffer, 1, 3)],
    ['a list of byte values', () => [1, 2, 3]],
  ])('turns %s into exactly the file', async (_case, reply) => {
    bridge.handlers.book_file_size = () => 3;
    bridge.handlers.read_book_range = reply;
    const bytes = await readBookFile('books/copy.bin');
    expect(Array.from(new Uint8Array(bytes))).toEqual([1, 2, 3]);
    expect(bridge.calls.map((call) => [call.cmd, call.payload])).toEqual([
      ['book_file_size', { path: 'books/copy.bin' }],
      ['read_book_range', { path: 'books/copy.bin', offset: 0, length: 3 }],
    ]);
  });
});

describe('saving a package where the reader chooses', () => {
  const frame = { head: '{"documentBase64":"', tail: '"}' };
  const document = { size: 2, read: async () => Uint8Array.of(1, 2).buffer };

  it('writes the package to the chosen path, or reports a cancelled dialog', async () => {
    bridge.handlers['plugin:dialog|save'] = () => null;
    await expect(savePackageFile('Notes_20250305_140709_045.tervalon', frame, document)).resolves.toBe(false);
    expect(bridge.commands()).toEqual(['plugin:dialog|save']);

    bridge.handlers['plugin:dialog|save'] = () => '/home/reader/Notes.tervalon';
    bridge.handlers['plugin:fs|write_file'] = () => null;
    await expect(savePackageFile('Notes_20250305_140709_045.tervalon', frame, document)).resolves.toBe(true);
    expect(bridge.calls[0]!.payload).toEqual({
      options: {
        defaultPath: 'Notes_20250305_140709_045.tervalon',
        filters: [{ name: 'Tervalon package', extensions: ['tervalon'] }],
      },
    });
    const writes = bridge.calls.filter((call) => call.cmd === 'plugin:fs|write_file');
    expect(writes.map((call) => [new TextDecoder().decode(call.payload as Uint8Array), call.options?.headers])).toEqual([
      ['{"documentBase64":"', { 'Tervalon-Path': '/home/reader/Notes.tervalon' }],
      ['AQI=', { 'Tervalon-Path': '/home/reader/Notes.tervalon', 'Tervalon-Options': '{"append":true}' }],
      ['"}', { 'Tervalon-Path': '/home/reader/Notes.tervalon', 'Tervalon-Options': '{"append":true}' }],
    ]);
  });
});

describe('picking a document', () => {
  it.each([
    ['a cancelled dialog', null, null],
    ['a package saved twice', '/home/reader/Notes.tervalon (2)', { name: 'Notes.tervalon', uri: '/home/reader/Notes.tervalon (2)' }],
    ['a PDF in capitals', '/home/reader/PAPER.PDF', { name: 'PAPER.PDF', uri: '/home/reader/PAPER.PDF' }],
  ])('in the desktop host: %s', async (_case, path, picked) => {
    bridge.handlers['plugin:dialog|open'] = () => path;
    bridge.handlers['plugin:path|basename'] = (payload) => (payload as { path: string }).path.split('/').pop();
    await expect(pickDocument()).resolves.toEqual(picked);
  });

  it('refuses a picked file of another kind with the unsupported text', async () => {
    bridge.handlers['plugin:dialog|open'] = () => '/home/reader/notes.txt';
    bridge.handlers['plugin:path|basename'] = () => 'notes.txt';
    await expect(pickDocument()).rejects.toThrow('Choose a supported book file.');
  });

  it.each([
    ['cancelled', { cancelled: true }, null],
    ['picked', { cancelled: false, path: '/Users/r/Paper.pdf', name: 'Paper.pdf' }, { name: 'Paper.pdf', uri: '/Users/r/Paper.pdf' }],
    ['nameless', { cancelled: false, path: '/Users/r/x' }, 'Choose a supported book file.'],
    ['unsupported', { cancelled: false, path: '/Users/r/a.txt', name: 'a.txt' }, 'Choose a supported book file.'],
  ])("with the macOS host's own picker: %s", async (_case, reply, outcome) => {
    vi.stubGlobal('navigator', { userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15', maxTouchPoints: 0 });
    bridge.handlers['plugin:native-auth|pick_document'] = () => reply;
    const result = pickDocument();
    if (typeof outcome === 'string') await expect(result).rejects.toThrow(outcome);
    else await expect(result).resolves.toEqual(outcome);
    expect(bridge.commands()).toEqual(['plugin:native-auth|pick_document']);
  });
});
