// The PDF engine as the interface sets it up: its module worker, the folders
// of its data beside the page, and the options every document opens with.
import { GlobalWorkerOptions } from 'pdfjs-dist';
import type { DocumentInitParameters } from 'pdfjs-dist/types/src/display/api';
import moduleWorkerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

GlobalWorkerOptions.workerSrc = new URL(moduleWorkerUrl, import.meta.url).href;

function pageBase(): string {
  return typeof document === 'undefined' ? import.meta.url : document.baseURI;
}

/** A folder of the engine's data, served beside the page; ends with "/". */
export function engineDataUrl(folder: 'cmaps' | 'standard_fonts' | 'wasm' | 'iccs'): string {
  return new URL(`pdfjs/${folder}/`, pageBase()).href;
}

export function pdfOpenOptions(data: Uint8Array): DocumentInitParameters {
  return {
    data,
    cMapUrl: engineDataUrl('cmaps'),
    cMapPacked: true,
    standardFontDataUrl: engineDataUrl('standard_fonts'),
    wasmUrl: engineDataUrl('wasm'),
    iccUrl: engineDataUrl('iccs'),
    useSystemFonts: true,
    // A PDF is outside input and the page holds the host's bridge: the engine
    // never compiles code from a document (its font programs included).
    isEvalSupported: false,
  };
}
