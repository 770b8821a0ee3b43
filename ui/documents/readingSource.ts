// Where the engines read a book from, as a door of its own: it loads none of
// the engines' code, so the library and the session may hold it.
export { hostPdfPathOf, isHostPdfFile, pdfSourceOf, type HostPdfFile, type PdfSource } from './pdf/hostPdfFile';
