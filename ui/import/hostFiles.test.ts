// Picking and the host's file operations, against the shared fake bridge.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answerBesideWrites } from '../testing/besideWrites';
import { installFakeBridge, uninstallFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import { readBookFile } from '../store/bookFiles';
import { importNativeDocument, savePackageFile } from './hostFiles';
import { pickDocument } from './pickDocument';
import { unfinishedPackageFiles } from './unfinishedExports';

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
  const place = '/home/reader/Notes.tervalon';
  const beside = { 'Tervalon-Path': place, 'Tervalon-Options': '{"id":7}' };
  // Two pieces of the document: 3 MiB, then the rest.
  const size = 3 * 1024 * 1024 + 3;
  const whole = { size, read: async (_offset: number, length: number) => new Uint8Array(length).buffer };
  const cutShort = { size, read: async (offset: number, length: number) => new Uint8Array(offset === 0 ? length : 1).buffer };

  const hostAnswers = () => {
    bridge.handlers['plugin:dialog|save'] = () => place;
    return answerBesideWrites(bridge);
  };
  const steps = () =>
    bridge.calls.map((call) =>
      call.cmd === 'plugin:fs|write_beside'
        ? ['write_beside', (call.payload as Uint8Array).byteLength, call.options?.headers]
        : [call.cmd.replace('plugin:fs|', ''), call.cmd === 'plugin:dialog|save' ? undefined : call.payload],
    );

  it('reports a cancelled dialog and writes nothing', async () => {
    bridge.handlers['plugin:dialog|save'] = () => null;
    await expect(savePackageFile('Notes_20250305_140709_045.tervalon', frame, whole)).resolves.toBe(false);
    expect(bridge.commands()).toEqual(['plugin:dialog|save']);
  });

  it('writes every piece beside the chosen place, and puts the file in place only after the last', async () => {
    const placed = hostAnswers();
    await expect(savePackageFile('Notes_20250305_140709_045.tervalon', frame, whole)).resolves.toBe(true);
    expect(bridge.calls[0]!.payload).toEqual({
      options: { defaultPath: 'Notes_20250305_140709_045.tervalon', filters: [{ name: 'Tervalon package', extensions: ['tervalon'] }] },
    });
    expect(steps()).toEqual([
      ['plugin:dialog|save', undefined],
      ['write_beside', frame.head.length, { 'Tervalon-Path': place }],
      ['write_beside', 4 * 1024 * 1024, beside],
      ['write_beside', 4, beside],
      ['write_beside', frame.tail.length, beside],
      ['commit_beside', { path: place, options: { id: 7 } }],
    ]);
    expect(placed.placed).toBe(`${frame.head}${'A'.repeat(((size - 3) / 3) * 4)}AAAA${frame.tail}`);
  });

  it.each([
    ['a document cut short on disk', cutShort, {}, 'The book’s file on this device is incomplete.', 2],
    [
      'a piece the host cannot write',
      whole,
      { 'plugin:fs|write_beside': (_bytes: unknown, options?: { headers?: Record<string, string> }) => {
          if (options?.headers?.['Tervalon-Options']) throw 'failed to write file at path: /home/reader/Notes.tervalon with error: No space left on device (os error 28)';
          return 7;
        } },
      'There is not enough free space in the place chosen.',
      2,
    ],
    [
      'a file the host cannot put in place',
      whole,
      { 'plugin:fs|commit_beside': () => {
          throw 'failed to write file at path: /home/reader/Notes.tervalon with error: Permission denied (os error 13)';
        } },
      'The app is not allowed to write to the place chosen. Choose another place.',
      4,
    ],
  ])('%s: fails in the reader’s words and ends the write with nothing put in place', async (_case, document, refusals, words, writes) => {
    const placed = hostAnswers();
    Object.assign(bridge.handlers, refusals);
    await expect(savePackageFile('Notes.tervalon', frame, document)).rejects.toThrow(words);
    expect(placed.placed).toBeNull();
    const commands = bridge.commands();
    expect(commands.filter((cmd) => cmd === 'plugin:fs|write_beside')).toHaveLength(writes);
    expect(commands.at(-1)).toBe('plugin:fs|discard_beside');
    expect(bridge.calls.at(-1)!.payload).toEqual({ path: place, options: { id: 7 } });
    expect(commands).not.toContain('plugin:fs|remove');
  });

  it('fails in the reader’s words when the host cannot start the write, and has nothing to end', async () => {
    hostAnswers();
    bridge.handlers['plugin:fs|write_beside'] = () => {
      throw 'failed to write file at path: /home/reader/Notes.tervalon with error: Read-only file system (os error 30)';
    };
    await expect(savePackageFile('Notes.tervalon', frame, whole)).rejects.toThrow('The app is not allowed to write to the place chosen.');
    expect(bridge.commands()).toEqual(['plugin:dialog|save', 'plugin:fs|write_beside']);
  });
});

describe('the package files whose writes did not finish', () => {
  it('are named once each, by their file names', async () => {
    bridge.handlers['plugin:fs|unfinished_beside'] = () => ['/home/reader/Notes.tervalon', '/home/reader/b/Maps.tervalon', '/home/reader/Notes.tervalon'];
    await expect(unfinishedPackageFiles()).resolves.toEqual(['Notes.tervalon', 'Maps.tervalon']);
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
