// Rewriting an encrypted PDF without its encryption, at import, so that the
// stored book opens without a password on every device.
import { rememberedPassword, forgetPassword } from './pdfPasswords';

type PdfWriter = typeof import('@cantoo/pdf-lib');
type PdfObject = InstanceType<PdfWriter['PDFObject']>;

let writer: Promise<PdfWriter> | undefined;

// The writer is a large part of the interface that only encrypted imports need.
function loadPdfWriter(): Promise<PdfWriter> {
  writer ??= import('@cantoo/pdf-lib');
  return writer;
}

/** Opened with the password that the engine's check just used (or none), every object is held decrypted. */
export async function decryptPdfForImport(buffer: ArrayBuffer): Promise<ArrayBuffer> {
  try {
    const pdf = await loadPdfWriter();
    const document = await pdf.PDFDocument.load(new Uint8Array(buffer), {
      password: rememberedPassword(buffer) ?? '',
      updateMetadata: false,
      preserveXFA: true,
    });
    const { context } = document;
    const reachable = new Set<PdfObject>();
    const pending: (PdfObject | undefined)[] = Object.values(context.trailerInfo);
    while (pending.length > 0) {
      const item = pending.pop();
      if (!item || reachable.has(item)) continue;
      reachable.add(item);
      if (item instanceof pdf.PDFInvalidObject) throw new Error('Invalid PDF object after decryption');
      if (item instanceof pdf.PDFRef) pending.push(context.lookup(item));
      else if (item instanceof pdf.PDFStream) pending.push(item.dict);
      else if (item instanceof pdf.PDFDict) pending.push(...item.values());
      else if (item instanceof pdf.PDFArray) pending.push(...item.asArray());
    }
    // The old encryption dictionary is among what no longer hangs off the trailer.
    for (const [ref] of context.enumerateIndirectObjects()) {
      if (!reachable.has(ref)) context.delete(ref);
    }
    const saved = await document.save({ rewrite: true, updateFieldAppearances: false });
    return saved.slice().buffer;
  } finally {
    forgetPassword(buffer);
  }
}
