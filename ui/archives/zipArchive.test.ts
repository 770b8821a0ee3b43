// @vitest-environment node
import JSZip from 'jszip';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { crc32 } from './crc32';
import { readCheckedEntry, readZipDirectory, ZipEntryTooLarge } from './zipArchive';
import { directoryHeaderAt, unicodePathField, writeZip, zipBombEntry, zipEntry, type RawEntry } from '../../e2e/fixtures/zip-bytes.mjs';

const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);
const entries = (count: number) => Array.from({ length: count }, (_, i) => zipEntry(`note-${i}.txt`, `note ${i}`, false));
const declaring = (size: number, name = 'big.pdf'): RawEntry => ({ ...zipEntry(name, 'x', false), size });

function withBytes(zip: Uint8Array, change: (view: DataView) => void): Uint8Array {
  const copy = zip.slice();
  change(new DataView(copy.buffer));
  return copy;
}

describe('readZipDirectory', () => {
  const plain = writeZip([zipEntry('notes.marginnotes', 'database'), zipEntry('Books/Übung.pdf', '%PDF-1.4')]);

  it('records each entry name with its CRC-32 and size, the later of two equal names winning', () => {
    const directory = readZipDirectory(plain);
    expect([...directory.keys()]).toEqual(['notes.marginnotes', 'Books/Übung.pdf']);
    expect(directory.get('Books/Übung.pdf')).toEqual({ crc32: crc32(new TextEncoder().encode('%PDF-1.4')), size: 8 });
    const twice = readZipDirectory(writeZip([zipEntry('a.pdf', 'first'), zipEntry('a.pdf', 'second one')]));
    expect(twice.get('a.pdf')?.size).toBe(10);
  });

  it('finds the end record behind a comment of 65,535 bytes', () => {
    const commented = writeZip([zipEntry('a.pdf', 'x')], { comment: new Uint8Array(65_535).fill(0x20) });
    expect(readZipDirectory(commented).size).toBe(1);
    expect(readZipDirectory(writeZip(entries(1000))).size).toBe(1000);
  });

  const hugeHeader = directoryHeaderAt(plain, 1);
  it.each([
    ['no end record', plain.slice(0, plain.length - 22), 'Invalid ZIP directory'],
    ['fewer than 22 bytes', Uint8Array.of(0x50, 0x4b, 5, 6), 'Invalid ZIP directory'],
    ['a truncated package', plain.slice(0, plain.length - 30), 'Invalid ZIP directory'],
    ['no entries', writeZip([]), 'Too many entries'],
    ['1001 entries', writeZip(entries(1001)), 'Too many entries'],
    ['an entry declaring 268,435,457 bytes', writeZip([declaring(268_435_457)]), 'Package too large'],
    ['nine entries of 256 MiB', writeZip(Array.from({ length: 9 }, (_, i) => declaring(268_435_456, `${i}.pdf`))), 'Package too large'],
    ['a directory offset past the records', withBytes(plain, (v) => v.setUint32(plain.length - 6, plain.length, true)), 'Invalid ZIP entry'],
    ['a header without its signature', withBytes(plain, (v) => v.setUint32(hugeHeader, 0x01020304, true)), 'Invalid ZIP entry'],
    ['more entries declared than written', writeZip([zipEntry('a.pdf', 'x')], { declaredCount: 2 }), 'Invalid ZIP entry'],
    ['a name running past the package', withBytes(plain, (v) => v.setUint16(hugeHeader + 28, 0xffff, true)), 'Invalid ZIP entry'],
  ])('refuses %s', (_, bytes, message) => {
    expect(() => readZipDirectory(bytes)).toThrow(message);
  });

  it('refuses a package over 1 GiB before looking for its directory', () => {
    expect(() => readZipDirectory(new ArrayBuffer(1_073_741_825))).toThrow('Package too large');
  });
});

describe('readCheckedEntry', () => {
  async function readFirst(zip: Uint8Array, directory = readZipDirectory(zip)) {
    const archive = await JSZip.loadAsync(zip);
    return readCheckedEntry(Object.values(archive.files)[0]!, directory);
  }

  it('gives the contents that match their recorded CRC-32, stored or deflated', async () => {
    const body = 'notes '.repeat(10_000);
    expect(text(await readFirst(writeZip([zipEntry('a.txt', body)])))).toBe(body);
    expect(text(await readFirst(writeZip([zipEntry('a.txt', body, false)])))).toBe(body);
  });

  it('refuses contents altered after their CRC-32 was recorded', async () => {
    const zip = writeZip([zipEntry('a.pdf', '%PDF-1.4 original', false)]);
    zip[30 + 'a.pdf'.length + 9] ^= 0xff;
    await expect(readFirst(zip)).rejects.toThrow('Corrupt ZIP entry');
  });

  it('refuses an entry whose local header names it otherwise than the directory, before it inflates', async () => {
    // The directory declares a small database; the entry the ZIP library finds
    // under the local name would inflate to gigabytes, counted nowhere.
    const lying = writeZip([{ ...zipBombEntry('notes.marginnotes', 4096), localName: 'Book.pdf' }, zipEntry('Book.pdf.txt', 'x')]);
    const archive = await JSZip.loadAsync(lying);
    expect(Object.keys(archive.files)).toContain('Book.pdf');
    await expect(readCheckedEntry(archive.file('Book.pdf')!, readZipDirectory(lying))).rejects.toThrow('Corrupt ZIP entry');
    const renamed = writeZip([{ ...zipEntry('a.pdf', 'contents'), localName: 'b.pdf' }]);
    await expect(readFirst(renamed)).rejects.toThrow('Corrupt ZIP entry');
    await expect(readFirst(writeZip([zipEntry('a.pdf', 'contents')]), new Map())).rejects.toThrow('Corrupt ZIP entry');
  });

  it('stops an entry that inflates past its declared size, long before it has inflated', async () => {
    // 4 GiB of zeros declared as 4 KiB: inflating it whole would never end within the test.
    const zip = writeZip([zipBombEntry('notes.marginnotes', 4096)]);
    await expect(readFirst(zip)).rejects.toThrow('Corrupt ZIP entry');
  });

  it('refuses an entry declaring more than the largest size given', async () => {
    const declared = writeZip([{ ...zipEntry('a.pdf', 'contents'), size: 1025 }]);
    const archive = await JSZip.loadAsync(declared);
    await expect(readCheckedEntry(Object.values(archive.files)[0]!, readZipDirectory(declared), 1024)).rejects.toBeInstanceOf(ZipEntryTooLarge);
  });
});

describe('entries named in an old code page', () => {
  // "Книга.pdf" in code page 866, and "Résumé.pdf" in code page 1252: neither is UTF-8.
  const russian = Uint8Array.of(0x8a, 0xad, 0xa8, 0xa3, 0xa0, 0x2e, 0x70, 0x64, 0x66);
  const french = Uint8Array.of(0x52, 0xe9, 0x73, 0x75, 0x6d, 0xe9, 0x2e, 0x70, 0x64, 0x66);
  const legacy = (name: Uint8Array, extra?: Uint8Array, localName?: Uint8Array): RawEntry => ({
    ...zipEntry('', '%PDF-1.4 chapter', false),
    name,
    localName,
    flags: 0,
    extra,
  });
  const zips = {
    'a Unicode path field': writeZip([legacy(russian, unicodePathField(russian, 'Книга.pdf'))]),
    'a Unicode path field written for other name bytes': writeZip([legacy(russian, unicodePathField(french, 'Книга.pdf'))]),
    'no Unicode path field': writeZip([legacy(french)]),
  };

  async function readWith(zip: Uint8Array, Library: typeof JSZip) {
    const archive = await Library.loadAsync(zip);
    const [entry] = Object.values(archive.files);
    return { name: entry!.name, contents: text(await readCheckedEntry(entry!, readZipDirectory(zip))) };
  }

  it.each(Object.entries(zips))('are read under the name the ZIP library gives them, with %s', async (_, zip) => {
    const { name, contents } = await readWith(zip, JSZip);
    expect(contents).toBe('%PDF-1.4 chapter');
    expect(readZipDirectory(zip).has(name)).toBe(true);
  });

  describe('where Node\'s buffers are missing, as in every page', () => {
    afterEach(() => {
      vi.unstubAllGlobals();
      vi.resetModules();
    });

    it.each(Object.entries(zips))('are read under the name the page\'s ZIP library gives them, with %s', async (_, zip) => {
      vi.stubGlobal('Buffer', undefined);
      vi.resetModules();
      const pageBuild = 'jszip/dist/jszip.min.js';
      const { default: PageZip } = (await import(/* @vite-ignore */ pageBuild)) as { default: typeof JSZip };
      expect((await readWith(zip, PageZip)).contents).toBe('%PDF-1.4 chapter');
    });
  });

  it('are refused when the local header names them otherwise than the directory', async () => {
    // The local name's bytes no longer match the path field, so the library names the entry by them.
    const differing = writeZip([legacy(russian, unicodePathField(russian, 'Книга.pdf'), french)]);
    await expect(readWith(differing, JSZip)).rejects.toThrow('Corrupt ZIP entry');
  });
});
