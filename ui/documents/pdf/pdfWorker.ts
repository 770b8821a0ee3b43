// Where the engine's worker runs. The module worker is the rule; a few hosts
// whose web view cannot start it run the worker code in the page instead.
import { PDFWorker } from 'pdfjs-dist';
import { isNativeHost } from '../../host/platform';
import { listenToEngine } from './engineHeard';
// The worker's source: a worker started ahead of the reader, before the
// engine's other modules are loaded, would otherwise find none and fail.
import './pdfEngine';

declare global {
  /** The worker's module when it runs in the page; the engine looks for it here. */
  var pdfjsWorker: unknown;
}

export interface WorkerEnvironment {
  nativeHost: boolean;
  userAgent: string;
  structuredClone: boolean;
}

const minimumChromeForModuleWorker = 125;

export function needsInProcessPdfWorkerIn({ nativeHost, userAgent, structuredClone }: WorkerEnvironment): boolean {
  if (!nativeHost) return false;
  const harmony = /HarmonyOS|OpenHarmony/i.test(userAgent);
  if (!(/Android/i.test(userAgent) || harmony) || !structuredClone) return false;
  const chrome = /Chrome\/(\d+)/.exec(userAgent);
  return !chrome || Number(chrome[1]) < minimumChromeForModuleWorker || harmony;
}

export function needsInProcessPdfWorker(): boolean {
  return needsInProcessPdfWorkerIn({
    nativeHost: isNativeHost(),
    userAgent: typeof navigator === 'undefined' ? '' : (navigator.userAgent ?? ''),
    structuredClone: typeof structuredClone === 'function',
  });
}

let inPageWorker: Promise<void> | undefined;

function installInPageWorker(): Promise<void> {
  inPageWorker ??= import('pdfjs-dist/build/pdf.worker.min.mjs').then((worker) => {
    globalThis.pdfjsWorker = worker;
  });
  return inPageWorker;
}

/**
 * What a document waits for before the engine starts on it: the worker's code
 * installed in the page, where it runs there; null where nothing is to wait
 * for. It fetches no fonts: a page loads the fallback faces its own text
 * needs before it is drawn.
 */
export function pdfWorkerReady(): Promise<void> | null {
  return needsInProcessPdfWorker() ? installInPageWorker() : null;
}

/** Resolves once a document may open; `loadPdf` waits for this itself. */
export async function preparePdfWorker(): Promise<void> {
  await pdfWorkerReady();
}

let shared: PDFWorker | undefined;

// Workers ended from the page: a document let go of in one of them is
// answered by no one, and counts as ended at once.
const endedWorkers = new WeakMap<PDFWorker, Promise<void>>();
const endWorkerNow = new WeakMap<PDFWorker, () => void>();

function goneWith(worker: PDFWorker | undefined): Promise<void> {
  if (!worker) return new Promise<void>(() => {});
  let gone = endedWorkers.get(worker);
  if (!gone) {
    let resolve = () => {};
    gone = new Promise<void>((settle) => (resolve = settle));
    endedWorkers.set(worker, gone);
    endWorkerNow.set(worker, resolve);
  }
  return gone;
}

// Documents let go of whose end the worker has not answered yet. The worker
// takes its messages one at a time, so it answers a document's end only once
// it has finished what it was doing for it: reading a hostile page's stream of
// 256 MiB, say, which nothing can interrupt.
const endings = new Set<Promise<void>>();

/**
 * Ends a document opened in the worker (its loading task), and notes the end
 * until the worker has answered it, or until `worker`, the one it was opened
 * in, is ended from the page.
 */
export function endDocument(task: { destroy(): Promise<void> }, worker?: PDFWorker): Promise<void> {
  const ending = task.destroy();
  const noted = Promise.race([ending.catch(() => undefined), goneWith(worker)]);
  endings.add(noted);
  void noted.then(() => endings.delete(noted));
  return Promise.race([ending, goneWith(worker)]);
}

/**
 * Resolves once the worker has let go of every document ended before the
 * call: until then a new document waits behind their work.
 */
export async function earlierDocumentsEnded(): Promise<void> {
  await Promise.all(endings);
}

/** A module worker whose messages to the page count as the engine heard from. */
function heardWorker(): PDFWorker {
  const worker = new PDFWorker();
  worker.promise.then(
    () => {
      if (worker.port) listenToEngine(worker.port);
    },
    () => undefined,
  );
  return worker;
}

/**
 * The one module worker that every document of the page opens in. Left to
 * itself the engine starts a worker for each document and ends it with the
 * document: its 1.2 MB module fetched through the host's scheme and compiled
 * again at each open, at each import's check and at the reader's open after
 * it. A worker that fails to start is dropped, and the next document starts
 * another. Nothing (the engine's own worker per document) where the worker
 * runs in the page or the page has no workers.
 */
export function sharedPdfWorker(): PDFWorker | undefined {
  if (typeof Worker === 'undefined' || needsInProcessPdfWorker()) return undefined;
  if (!shared || shared.destroyed) {
    const worker = heardWorker();
    shared = worker;
    worker.promise.catch(() => {
      if (shared === worker) shared = undefined;
      worker.destroy();
    });
  }
  return shared;
}

/**
 * A worker of the caller's own, for work that may have to be ended whatever
 * it is doing without ending anyone else's document; the caller ends it with
 * `endPdfWorker`. Nothing where the worker runs in the page or the page has no workers.
 */
export function ownPdfWorker(): PDFWorker | undefined {
  if (typeof Worker === 'undefined' || needsInProcessPdfWorker()) return undefined;
  return heardWorker();
}

/**
 * Resolves once `worker` is ended from the page, by whoever ends it: its
 * documents are gone with it, and what they were asked is never answered.
 * Never for no worker.
 */
export function pdfWorkerEnded(worker: PDFWorker | undefined): Promise<void> {
  return goneWith(worker);
}

/**
 * Ends `worker` whatever it is doing (a page's operators cannot be stopped
 * from the page): its documents fail, and their ends count as answered. The
 * shared worker ended, the next document starts another.
 */
export function endPdfWorker(worker: PDFWorker | undefined): void {
  if (!worker) return;
  if (shared === worker) shared = undefined;
  worker.destroy();
  goneWith(worker);
  endWorkerNow.get(worker)?.();
}
