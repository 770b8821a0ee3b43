// Picking and the host's file operations, against a small stand-in for the bridge.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { importNativeDocument, readPickedFile, savePackageFile } from './hostFiles';
import { pickDocument } from './pickDocument';

const ipcProperty = '__TERVALON_IPC__';
// Each answer declares the arguments its command is sent.
type Answer = (payload: never, options?: { headers?: Record<string, string> }) => unknown;

let calls: { cmd: string; payload: unknown; headers?: Record<string, string> }[];
let answers: Record<string, Answer>;

beforeEach(() => {
  calls = [];
  answers = {};
  Object.defineProperty(window, ipcProperty, {
    configurable: true,
    value: {
      invoke: async (cmd: string, payload: unknown, options?: { headers?: Record<string, string> }) => {
        calls.push({ cmd, payload, ...(options?.headers ? { headers: options.headers } : {}) });
        const answer = answers[cmd];
        if (!answer) throw `Command ${cmd} not found`;
        return answer(payload as never, options);
      },
      listen: () => () => {},
    },
  });
});
afterEach(() => {
  delete (window as unknown as Record<string, unknown>)[ipcProperty];
  vi.unstubAllGlobals();
});

describe('the host copy of a picked document', () => {
  it('reads the copy back, and removes it when that read fails', async () => {
    answers.import_native_document = ({ id }: { id: string }) => [`books/${id}.bin`, 3];
    answers['plugin:fs|read_file'] = () => {
      throw 'failed to read file: Input/output error (os error 5)';
    };
    answers['plugin:fs|remove'] = () => null;
    const id = '0f8fad5b-d9cb-469f-a165-70867728950e';
    await expect(importNativeDocument('/home/reader/a.pdf', id)).rejects.toBe(
      'failed to read file: Input/output error (os error 5)',
    );
    expect(calls.map((call) => [call.cmd, call.payload])).toEqual([
      ['import_native_document', { uri: '/home/reader/a.pdf', id }],
      ['plugin:fs|read_file', { path: `books/${id}.bin`, options: { baseDir: 14 } }],
      ['plugin:fs|remove', { path: `books/${id}.bin`, options: { baseDir: 14 } }],
    ]);
  });

  it.each([
    ['a view into a larger buffer', () => new Uint8Array(Uint8Array.of(9, 1, 2, 3, 9).buffer, 1, 3)],
    ['a list of byte values', () => [1, 2, 3]],
  ])('turns %s into exactly the file', async (_case, reply) => {
    answers['plugin:fs|read_file'] = reply;
    const bytes = await readPickedFile('/home/reader/Study.marginpkg');
    expect(Array.from(new Uint8Array(bytes))).toEqual([1, 2, 3]);
    expect(calls[0]!.payload).toEqual({ path: '/home/reader/Study.marginpkg' });
  });
});

describe('saving a package where the reader chooses', () => {
  it('writes the bytes to the chosen path, or reports a cancelled dialog', async () => {
    answers['plugin:dialog|save'] = () => null;
    await expect(savePackageFile('Notes_20250305_140709_045.tervalon', Uint8Array.of(1))).resolves.toBe(false);

    answers['plugin:dialog|save'] = () => '/home/reader/Notes.tervalon';
    answers['plugin:fs|write_file'] = () => null;
    await expect(savePackageFile('Notes_20250305_140709_045.tervalon', Uint8Array.of(1, 2))).resolves.toBe(true);
    expect(calls[0]!.payload).toEqual({
      options: {
        defaultPath: 'Notes_20250305_140709_045.tervalon',
        filters: [{ name: 'Tervalon package', extensions: ['tervalon'] }],
      },
    });
    expect(calls.at(-1)).toMatchObject({ cmd: 'plugin:fs|write_file', headers: { 'Tervalon-Path': '/home/reader/Notes.tervalon' } });
  });
});

describe('picking a document', () => {
  it.each([
    ['a cancelled dialog', null, null],
    ['a package saved twice', '/home/reader/Notes.tervalon (2)', { name: 'Notes.tervalon', uri: '/home/reader/Notes.tervalon (2)' }],
    ['a PDF in capitals', '/home/reader/PAPER.PDF', { name: 'PAPER.PDF', uri: '/home/reader/PAPER.PDF' }],
  ])('in the desktop host: %s', async (_case, path, picked) => {
    answers['plugin:dialog|open'] = () => path;
    answers['plugin:path|basename'] = ({ path: full }: { path: string }) => full.split('/').pop();
    await expect(pickDocument()).resolves.toEqual(picked);
  });

  it('refuses a picked file of another kind with the unsupported text', async () => {
    answers['plugin:dialog|open'] = () => '/home/reader/notes.txt';
    answers['plugin:path|basename'] = () => 'notes.txt';
    await expect(pickDocument()).rejects.toThrow('Choose a supported book file.');
  });

  it.each([
    ['cancelled', { cancelled: true }, null],
    ['picked', { cancelled: false, path: '/Users/r/Paper.pdf', name: 'Paper.pdf' }, { name: 'Paper.pdf', uri: '/Users/r/Paper.pdf' }],
    ['nameless', { cancelled: false, path: '/Users/r/x' }, 'Choose a supported book file.'],
    ['unsupported', { cancelled: false, path: '/Users/r/a.txt', name: 'a.txt' }, 'Choose a supported book file.'],
  ])("with the macOS host's own picker: %s", async (_case, reply, outcome) => {
    vi.stubGlobal('navigator', { userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15', maxTouchPoints: 0 });
    answers['plugin:native-auth|pick_document'] = () => reply;
    const result = pickDocument();
    if (typeof outcome === 'string') await expect(result).rejects.toThrow(outcome);
    else await expect(result).resolves.toEqual(outcome);
    expect(calls.map((call) => call.cmd)).toEqual(['plugin:native-auth|pick_document']);
  });
});
