import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { readBookFile, removeBookFile, writeBookFile } from './bookFiles';
import { errorText } from '../host/errorText';
import { byteList, bytes } from './contract/fixtures';
import { installNativeStoreHost, type NativeStoreHost } from './contract/nativeStoreHost';

describe('book files', () => {
  let host: NativeStoreHost;
  beforeEach(() => {
    host = installNativeStoreHost({ withStore: false });
  });
  afterEach(() => host.uninstall());

  it('writes under books/ (creating it) and reads back exactly the written bytes', async () => {
    const path = await writeBookFile('b1', bytes([0, 1, 2, 255]));
    expect(path).toMatch(/^books\/b1-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\.bin$/);
    const read = await readBookFile(path);
    expect(read).toBeInstanceOf(ArrayBuffer);
    expect(byteList(read)).toEqual([0, 1, 2, 255]);
    expect(host.bridge.commands()).toEqual(['plugin:fs|mkdir', 'plugin:fs|write_file', 'plugin:fs|read_file']);
  });

  it('gives every write its own file, also for the same prefix and bytes', async () => {
    const first = await writeBookFile('b1', bytes([1]));
    const second = await writeBookFile('b1', bytes([1]));
    expect(first).not.toBe(second);
    expect(host.bookFiles()).toEqual([first, second].sort());
  });

  it('removes a partly written file and fails with the write error', async () => {
    const write = host.bridge.handlers['plugin:fs|write_file']!;
    host.bridge.handlers['plugin:fs|write_file'] = async (payload, options) => {
      await write(payload, options);
      throw 'No space left on device (os error 28)';
    };
    const failure = await writeBookFile('b1', bytes([1, 2])).catch(errorText);
    expect(failure).toBe('No space left on device (os error 28)');
    expect(host.bookFiles()).toEqual([]);
    expect(host.bridge.commands().at(-1)).toBe('plugin:fs|remove');
  });

  it.each([
    ['a list of byte values', [4, 5, 6]],
    ['a view into a larger buffer', new Uint8Array(Uint8Array.from([9, 4, 5, 6, 9]).buffer, 1, 3)],
  ])('turns a reply of %s into a buffer of exactly the file', async (_kind, reply) => {
    host.bridge.handlers['plugin:fs|read_file'] = () => reply;
    const read = await readBookFile('books/x.bin');
    expect(read.byteLength).toBe(3);
    expect(byteList(read)).toEqual([4, 5, 6]);
  });

  it("fails with the plugin's error for a file that is not there", async () => {
    await expect(removeBookFile('books/missing.bin').catch(errorText)).resolves.toMatch(/ENOENT/);
    await expect(readBookFile('books/missing.bin').catch(errorText)).resolves.toMatch(/ENOENT/);
  });
});
