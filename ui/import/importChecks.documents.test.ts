// The open check and the decryption at import on real documents, with the
// real PDF and EPUB engines.
import { copyFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installNativeStoreHost, type NativeStoreHost } from '../store/contract/nativeStoreHost';
import { bookFileReader } from '../store/bookFiles';
import { prepareDocument, prepareImportDocument } from './importChecks';
import { sniffDocumentKind } from '../core/documentKinds';
import { makeRealDocuments, type RealDocuments } from './testing/realDocuments';

// The engine's build for older environments runs under Node; the page uses the current one.
// Documents the engine opened are counted (by their options, which the mock may see twice).
const engine = vi.hoisted(() => ({ documents: new Set<unknown>() }));
vi.mock('pdfjs-dist', async () => {
  const real = await import('pdfjs-dist/legacy/build/pdf.mjs');
  return {
    ...real,
    getDocument: (...args: Parameters<typeof real.getDocument>) => {
      engine.documents.add(args[0]);
      return real.getDocument(...args);
    },
  };
});

const prompt = vi.hoisted(() => ({ answer: null as string | null, count: 0 }));
vi.mock('../dialogs/appDialog', () => ({
  promptPassword: async () => {
    prompt.count += 1;
    return prompt.answer;
  },
}));

const cannotOpen = /^This book cannot be opened\./;

let documents: RealDocuments;
beforeAll(async () => {
  documents = makeRealDocuments();
  globalThis.pdfjsWorker = await import('pdfjs-dist/legacy/build/pdf.worker.mjs');
}, 120_000);

describe('preparing real documents for the library', () => {
  it.each([
    'usrguide.pdf',
    'ctex.pdf',
    'source2e.pdf',
    'debian-reference.epub',
    'debian-reference-zh.epub',
    'epub-named-as.pdf',
    'packaging-guide.epub',
    'live-manual-ja.epub',
  ])(
    '%s opens and comes back as the very same buffer',
    async (name) => {
      const bytes = documents.bytes(name);
      await expect(prepareImportDocument(bytes, sniffDocumentKind(bytes)!)).resolves.toBe(bytes);
    },
    60_000,
  );

  it.each(['user-password-aes128.pdf', 'user-password-aes256.pdf', 'user-password-rc4.pdf', 'owner-only-aes256.pdf'])(
    '%s comes back decrypted, asking only when it needs a password',
    async (name) => {
      const { password } = documents.facts[name]!;
      prompt.answer = password ?? null;
      prompt.count = 0;
      const bytes = documents.bytes(name);
      const prepared = await prepareImportDocument(bytes, 'pdf');
      expect(prepared).not.toBe(bytes);
      expect(Buffer.from(prepared).includes('/Encrypt')).toBe(false);
      expect(prompt.count).toBe(password ? 1 : 0);
    },
    60_000,
  );

  it('passes a cancelled password on as it is', async () => {
    prompt.answer = null;
    await expect(prepareImportDocument(documents.bytes('user-password-aes256.pdf'), 'pdf')).rejects.toMatchObject({
      name: 'PdfPasswordCancelled',
      message: 'Opening the PDF was cancelled.',
    });
  });

  it.each([
    ['damaged.pdf', 'pdf'],
    ['no-pages.pdf', 'pdf'],
    ['empty-spine.epub', 'epub'],
    ['too-short.epub', 'epub'],
    ['plain-text.pdf', 'epub'],
  ] as const)('%s read as %s is a book that cannot be opened', async (name, kind) => {
    await expect(prepareImportDocument(documents.bytes(name), kind)).rejects.toThrow(cannotOpen);
  });
});

describe('preparing a host copy read in ranges', () => {
  let host: NativeStoreHost;
  afterEach(async () => {
    await host.uninstall();
  });

  function hostCopy(name: string) {
    host = installNativeStoreHost({ withStore: false });
    mkdirSync(join(host.dataDir, 'books'), { recursive: true });
    copyFileSync(join(documents.folder, name), join(host.dataDir, 'books', 'copy.bin'));
    return bookFileReader('books/copy.bin', documents.bytes(name).byteLength);
  }

  it('checks, reads the metadata and makes the cover with one engine document, never reading the file whole', async () => {
    const file = hostCopy('source2e.pdf');
    engine.documents.clear();
    const prepared = await prepareDocument(file, 'pdf');
    try {
      expect(prepared.source).toBe(file);
      expect(engine.documents.size).toBe(1);
      await prepared.makeCover();
      expect(engine.documents.size).toBe(1);
      expect(host.bridge.commands()).not.toContain('plugin:fs|read_file');
      expect(host.bridge.commands()).toContain('read_book_range');
    } finally {
      prepared.close();
    }
  });

  it('reads an encrypted copy whole to rewrite it, with the password typed for the ranges', async () => {
    const file = hostCopy('user-password-aes256.pdf');
    prompt.answer = documents.facts['user-password-aes256.pdf']!.password!;
    prompt.count = 0;
    const prepared = await prepareDocument(file, 'pdf');
    prepared.close();
    expect(prepared.source).toBeInstanceOf(ArrayBuffer);
    expect(Buffer.from(prepared.source as ArrayBuffer).includes('/Encrypt')).toBe(false);
    expect(prompt.count).toBe(1);
    expect(host.bridge.commands()).not.toContain('plugin:fs|read_file');
    expect(host.bridge.commands().filter((cmd) => cmd === 'book_file_size')).toHaveLength(1);
  });
});
