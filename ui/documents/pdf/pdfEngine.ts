// The PDF engine as the interface sets it up: its module worker, the folders
// of its data beside the page, and the options every document opens with.
import { GlobalWorkerOptions } from 'pdfjs-dist';
import type { DocumentInitParameters } from 'pdfjs-dist/types/src/display/api';
import moduleWorkerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';
import { largestPicturePixels } from '../../core/pictureSize';
import { metricsOverridable } from './lineHeightFaces';

GlobalWorkerOptions.workerSrc = new URL(moduleWorkerUrl, import.meta.url).href;

function pageBase(): string {
  return typeof document === 'undefined' ? import.meta.url : document.baseURI;
}

/** A folder of the engine's data, served beside the page; ends with "/". */
export function engineDataUrl(folder: 'cmaps' | 'standard_fonts' | 'wasm' | 'iccs'): string {
  return new URL(`pdfjs/${folder}/`, pageBase()).href;
}

// A picture larger than this is left out of the page rather than decoded: a
// scanned A4 page at 600 dpi is about 35 million pixels. The same bound holds
// for every picture the page shows.
export { largestPicturePixels };
// The worker draws a picture of more canvas bytes than this (33.5 million
// pixels) smaller before it reaches the page.
export const largestPictureCanvasBytes = 134_217_728;

/**
 * The engine's options, with the one it no longer reads: its current release
 * compiles nothing from a document, and an engine that brought that back
 * under its old switch still finds it off.
 */
export type PdfOpenOptions = DocumentInitParameters & { isEvalSupported: false };

/** The options every document opens with, beside where its bytes come from (`data` or `range`). */
export function pdfOpenOptions(bytes: Pick<DocumentInitParameters, 'data' | 'range'>): PdfOpenOptions {
  return {
    ...bytes,
    cMapUrl: engineDataUrl('cmaps'),
    cMapPacked: true,
    standardFontDataUrl: engineDataUrl('standard_fonts'),
    wasmUrl: engineDataUrl('wasm'),
    iccUrl: engineDataUrl('iccs'),
    useSystemFonts: true,
    // A PDF is outside input and the page holds the host's bridge: the engine
    // never compiles code from a document (its font programs included).
    isEvalSupported: false,
    // Pages are drawn on the page's canvases, by the engine's code the build
    // bounds; its separate renderer worker would draw without those bounds.
    disableWorkerRendering: true,
    maxImageSize: largestPicturePixels,
    // Also spares the engine its guess of the platform's largest canvas, made by allocating ever larger ones.
    canvasMaxAreaInBytes: largestPictureCanvasBytes,
    // The files of the document's faces stay until the text layer has made
    // its copies of the tall ones, where it can (see lineHeightFaces).
    fontExtraProperties: metricsOverridable(),
  };
}
