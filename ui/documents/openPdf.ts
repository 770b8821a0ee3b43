// The PDF engine's front door for opening a document: the readers, the import
// and the warm-ups open, check and let go of documents through it alone.
export { loadPdf, type AskPassword, type LoadPdfOptions, type PasswordRequest, type PdfLoad } from './pdf/loadPdf';
export { PdfPasswordCancelled, rememberedPassword, rememberPassword } from './pdf/pdfPasswords';
export { decryptPdfForImport } from './pdf/decryptPdf';
export { earlierDocumentsEnded, endPdfWorker, ownPdfWorker, pdfWorkerEnded, sharedPdfWorker } from './pdf/pdfWorker';
export { warmPdfPage } from './pdf/warmPdfPage';
