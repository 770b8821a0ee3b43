// The PDF engine's front door for opening a document: the readers, the import
// and the warm-ups open, check and let go of documents through it alone.
export { loadPdf, type AskPassword, type LoadPdfOptions, type PasswordRequest, type PdfLoad } from './pdf/loadPdf';
export { PdfPasswordCancelled, rememberedPassword, rememberPassword } from './pdf/pdfPasswords';
export { decryptPdfForImport } from './pdf/decryptPdf';
export { endPdfWorker, pdfWorkerEnded, startSparePdfWorker } from './pdf/pdfWorker';
export { pageLimits, watchCost, type CostLimits, type CostWatch, type PassedLimit } from './pdf/pageBackstop';
export { warmPdfPage } from './pdf/warmPdfPage';
