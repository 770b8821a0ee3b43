// @vitest-environment node
// The engine door on real PDFs and their qpdf-encrypted copies.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeRealDocuments, type RealDocuments } from '../../import/testing/realDocuments';
import { decryptPdfForImport } from './decryptPdf';
import { annotationText, fallbackFacesFor, pageTextContent, textOfContent } from './fallbackFonts';
import { askPdfPassword } from '../../dialogs/pdfPassword';
import { loadPdf } from './loadPdf';
import { PdfPasswordCancelled, rememberedPassword, rememberPassword } from './pdfPasswords';
import { tinyPdf } from './warmPdfPage';
import { createRenderScope } from '../renderScope';

// The engine's build for older environments runs under Node; the page uses the current one.
vi.mock('pdfjs-dist', () => import('pdfjs-dist/legacy/build/pdf.mjs'));

const prompts = vi.hoisted(() => ({
  answers: [] as (string | null)[],
  messages: [] as string[],
  signals: [] as AbortSignal[],
}));
vi.mock('../../dialogs/appDialog', () => ({
  promptPassword: async (message: string, signal: AbortSignal) => {
    prompts.messages.push(message);
    prompts.signals.push(signal);
    return prompts.answers.shift() ?? null;
  },
}));

const required = 'Enter the password to open this PDF.';
const incorrect = 'Incorrect password. Please try again.';
const encryptedWithPassword = ['user-password-aes128.pdf', 'user-password-aes256.pdf', 'user-password-rc4.pdf'];

let documents: RealDocuments;
let written: string;
beforeAll(async () => {
  documents = makeRealDocuments('pdf');
  written = mkdtempSync(join(tmpdir(), 'tervalon-decrypted-'));
  globalThis.pdfjsWorker = await import('pdfjs-dist/legacy/build/pdf.worker.mjs');
}, 60_000);
afterAll(() => rmSync(written, { recursive: true, force: true }));
beforeEach(() => {
  prompts.answers = [];
  prompts.messages = [];
  prompts.signals = [];
});

function hasEncryptEntry(buffer: ArrayBuffer): boolean {
  return Buffer.from(buffer).includes('/Encrypt');
}

/** Encryption dictionaries among all objects of the file, reachable or not. */
async function encryptionDictionaries(buffer: ArrayBuffer): Promise<number> {
  const { PDFDocument, PDFDict, PDFName } = await import('@cantoo/pdf-lib');
  const pdf = await PDFDocument.load(new Uint8Array(buffer), { ignoreEncryption: true, updateMetadata: false });
  return pdf.context
    .enumerateIndirectObjects()
    .filter(([, object]) => object instanceof PDFDict && object.get(PDFName.of('Filter')) === PDFName.of('Standard'))
    .length;
}

describe('opening PDFs with passwords', () => {
  it.each(encryptedWithPassword)('%s asks again after a wrong password, then remembers the right one', async (name) => {
    const buffer = documents.bytes(name);
    const password = documents.facts[name]!.password!;
    prompts.answers = ['wrong', password];
    const events: string[] = [];
    const load = loadPdf(buffer, { askPassword: askPdfPassword, onPrompt: () => events.push('prompt'), onResume: () => events.push('resume') });
    const pdf = await load.promise;
    expect(pdf.numPages).toBe(21);
    expect(prompts.messages).toEqual([required, incorrect]);
    expect(events).toEqual(['prompt', 'resume', 'prompt', 'resume']);
    expect(rememberedPassword(buffer)).toBe(password);
    expect(buffer.byteLength).toBeGreaterThan(0);
    await load.destroy();

    const again = loadPdf(buffer, { askPassword: askPdfPassword });
    await expect(again.promise.then((document) => document.numPages)).resolves.toBe(21);
    expect(prompts.messages).toHaveLength(2);
    await again.destroy();
  });

  it('tries an empty password like any other text', async () => {
    const buffer = documents.bytes('user-password-aes256.pdf');
    prompts.answers = ['', 'reader-secret'];
    const load = loadPdf(buffer, { askPassword: askPdfPassword });
    await load.promise;
    expect(prompts.messages).toHaveLength(2);
    await load.destroy();
  });

  it.each(['owner-only-aes256.pdf', 'usrguide.pdf'])('%s opens without a prompt and remembers nothing', async (name) => {
    const buffer = documents.bytes(name);
    const load = loadPdf(buffer, { askPassword: askPdfPassword });
    await expect(load.promise.then((document) => document.numPages)).resolves.toBe(21);
    expect(prompts.messages).toEqual([]);
    expect(rememberedPassword(buffer)).toBeUndefined();
    await load.destroy();
  });

  it('rejects a cancelled prompt with its own error and forgets the password that no longer worked', async () => {
    const buffer = documents.bytes('user-password-aes128.pdf');
    rememberPassword(buffer, 'stale');
    prompts.answers = [null];
    const load = loadPdf(buffer, { askPassword: askPdfPassword });
    const failure = await load.promise.catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(PdfPasswordCancelled);
    expect(failure).toMatchObject({ name: 'PdfPasswordCancelled', message: 'Opening the PDF was cancelled.' });
    expect(prompts.messages).toEqual([incorrect]);
    expect(rememberedPassword(buffer)).toBeUndefined();
  });

  it('never prompts when told not to: a document needing a password fails', async () => {
    const load = loadPdf(documents.bytes('user-password-rc4.pdf'));
    await expect(load.promise).rejects.toMatchObject({ name: 'PasswordException' });
    expect(prompts.messages).toEqual([]);
  });

  it('closes an open prompt when the load is destroyed, and goes no further', async () => {
    let answer: (typed: string | null) => void = () => {};
    const dialogs = await import('../../dialogs/appDialog');
    const spy = vi.spyOn(dialogs, 'promptPassword').mockImplementation((message, signal) => {
      prompts.messages.push(message);
      prompts.signals.push(signal!);
      return new Promise((resolve) => {
        answer = resolve;
      });
    });
    const events: string[] = [];
    const load = loadPdf(documents.bytes('user-password-aes256.pdf'), { askPassword: askPdfPassword, onResume: () => events.push('resume') });
    await vi.waitFor(() => expect(prompts.signals).toHaveLength(1));
    await load.destroy();
    expect(prompts.signals[0]!.aborted).toBe(true);
    answer(null);
    await expect(load.promise).rejects.toBeDefined();
    expect(events).toEqual([]);
    spy.mockRestore();
  });

  it('rejects a damaged PDF with the engine error', async () => {
    await expect(loadPdf(documents.bytes('damaged.pdf')).promise).rejects.toMatchObject({ name: 'InvalidPDFException' });
  });
});

describe('rewriting an encrypted PDF without its encryption', () => {
  it.each([...encryptedWithPassword, 'owner-only-aes256.pdf'])(
    '%s becomes a whole PDF that opens without a password',
    async (name) => {
      const buffer = documents.bytes(name);
      const password = documents.facts[name]!.password!;
      prompts.answers = [password];
      const load = loadPdf(buffer, { askPassword: askPdfPassword });
      await load.promise;
      await load.destroy();

      const decrypted = await decryptPdfForImport(buffer);
      expect(decrypted).not.toBe(buffer);
      expect(rememberedPassword(buffer)).toBeUndefined();
      expect(hasEncryptEntry(buffer)).toBe(true);
      expect(hasEncryptEntry(decrypted)).toBe(false);
      expect(await encryptionDictionaries(buffer)).toBe(1);
      expect(await encryptionDictionaries(decrypted)).toBe(0);

      const file = join(written, name);
      writeFileSync(file, Buffer.from(decrypted));
      // qpdf: exit status 2 means "not encrypted"; --check finds no damage.
      expect(spawnSync('qpdf', ['--is-encrypted', file]).status).toBe(2);
      execFileSync('qpdf', ['--check', file], { stdio: 'ignore' });

      const reopened = loadPdf(decrypted);
      const pdf = await reopened.promise;
      expect(pdf.numPages).toBe(21);
      const text = await (await pdf.getPage(1)).getTextContent();
      expect(text.items.map((item) => ('str' in item ? item.str : '')).join(' ')).toMatch(/for authors/);
      await reopened.destroy();
    },
    30_000,
  );

  it('fails with the wrong password and forgets it all the same', async () => {
    const buffer = documents.bytes('user-password-aes256.pdf');
    rememberPassword(buffer, 'wrong');
    await expect(decryptPdfForImport(buffer)).rejects.toBeInstanceOf(Error);
    expect(rememberedPassword(buffer)).toBeUndefined();
  });
});

describe('the text a page is drawn with', () => {
  it.each([
    ['the LaTeX guide', 'usrguide.pdf', 1, /for authors/, ['latin']],
    ['the Chinese CTeX manual', 'ctex.pdf', 3, /简明教程/, ['latin', 'sc']],
  ])('of %s is the engine\'s own text content, and asks for the faces of its scripts', async (_case, name, pageNumber, sample, faces) => {
    const load = loadPdf(documents.bytes(name));
    try {
      const page = await (await load.promise).getPage(pageNumber);
      const content = await pageTextContent(page);
      expect(content).toEqual(await page.getTextContent());
      expect(textOfContent(content)).toMatch(sample);
      expect(fallbackFacesFor(textOfContent(content), 'en')).toEqual(faces);
    } finally {
      await load.destroy();
    }
  });

  it('of annotations asks for the faces of the scripts that only they draw', async () => {
    const bytes = await withChineseAnnotations(documents.bytes('usrguide.pdf'));
    const load = loadPdf(bytes);
    try {
      const page = await (await load.promise).getPage(1);
      const own = textOfContent(await pageTextContent(page));
      expect(fallbackFacesFor(own, 'en')).toEqual(['latin']);
      const drawn = await annotationText(page);
      expect(drawn).toContain(fieldValue);
      expect(drawn).toContain(appearanceText);
      expect(fallbackFacesFor(`${own} ${drawn}`, 'en')).toEqual(['latin', 'sc']);
    } finally {
      await load.destroy();
    }
  });

  it('given up on while the engine reads it stops the engine, which then sends no more of it', async () => {
    const load = loadPdf(documents.bytes('usrguide.pdf'));
    try {
      const page = await (await load.promise).getPage(2);
      for (const wait of [0, 1, 5]) {
        const scope = createRenderScope();
        const reading = pageTextContent(page, scope);
        for (let turn = 0; turn < wait; turn += 1) await new Promise((resolve) => setTimeout(resolve, 0));
        scope.cancel();
        await reading;
      }
      // The engine's later messages for the stopped streams would fail on the way here.
      expect(await pageTextContent(page)).toEqual(await page.getTextContent());
    } finally {
      await load.destroy();
    }
  });

  it('of the warm-up\'s tiny document is read without the engine repairing the file', async () => {
    // The engine rebuilds a broken cross-reference table with a warning to the console.
    const warnings = vi.spyOn(console, 'warn');
    const load = loadPdf(tinyPdf().slice().buffer);
    try {
      const page = await (await load.promise).getPage(1);
      expect(textOfContent(await pageTextContent(page))).toBe('AaAa');
      expect(page.view).toEqual([0, 0, 24, 24]);
      expect(warnings).not.toHaveBeenCalled();
    } finally {
      warnings.mockRestore();
      await load.destroy();
    }
  });
});

const fieldValue = '申请表';
const appearanceText = '中文';

/**
 * A real document's first page with Chinese text only in a form field's value
 * (no appearance: the engine draws the value) and in a free-text note's
 * appearance, whose font is not embedded and names its characters through a
 * ToUnicode map, as many form-filling programs write them.
 */
async function withChineseAnnotations(source: ArrayBuffer): Promise<ArrayBuffer> {
  const { PDFDocument, PDFHexString, PDFName, PDFString } = await import('@cantoo/pdf-lib');
  const pdf = await PDFDocument.load(new Uint8Array(source));
  const { context } = pdf;
  const page = pdf.getPage(0);
  const toUnicode = context.stream(
    [
      '/CIDInit /ProcSet findresource begin 12 dict begin begincmap',
      '/CMapName /Annotation-UCS def /CMapType 2 def',
      '1 begincodespacerange <00> <FF> endcodespacerange',
      '2 beginbfchar <01> <4E2D> <02> <6587> endbfchar',
      'endcmap CMapName currentdict /CMap defineresource pop end end',
    ].join('\n'),
  );
  const font = context.obj({ Type: 'Font', Subtype: 'TrueType', BaseFont: 'SimSun', FirstChar: 1, LastChar: 2, Widths: [1000, 1000], ToUnicode: context.register(toUnicode) });
  const appearance = context.stream('BT /F1 14 Tf 4 8 Td <0102> Tj ET', {
    Type: 'XObject',
    Subtype: 'Form',
    BBox: [0, 0, 120, 30],
    Resources: { Font: { F1: context.register(font) } },
  });
  const note = context.obj({
    Type: 'Annot',
    Subtype: 'FreeText',
    Rect: [60, 700, 180, 730],
    Contents: PDFString.of('A note'),
    DA: PDFString.of('/Helv 14 Tf 0 g'),
    F: 4,
    AP: { N: context.register(appearance) },
  });
  const field = context.obj({
    Type: 'Annot',
    Subtype: 'Widget',
    FT: 'Tx',
    T: PDFString.of('applicant'),
    V: PDFHexString.fromText(fieldValue),
    DA: PDFString.of('/Helv 12 Tf 0 g'),
    Rect: [60, 650, 300, 680],
    F: 4,
    P: page.ref,
  });
  const fieldRef = context.register(field);
  page.node.set(PDFName.of('Annots'), context.obj([context.register(note), fieldRef]));
  pdf.catalog.set(PDFName.of('AcroForm'), context.obj({ Fields: [fieldRef], DA: PDFString.of('/Helv 12 Tf 0 g') }));
  const saved = await pdf.save();
  return saved.slice().buffer;
}
