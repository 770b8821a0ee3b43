// Where the engine's worker runs. The module worker is the rule; a few hosts
// whose web view cannot start it run the worker code in the page instead.
import { PDFWorker } from 'pdfjs-dist';
import { isNativeHost } from '../../host/platform';
import { readEngineCost } from './engineCost';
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

/**
 * Ends a document opened in the worker (its loading task), or counts it as
 * ended once `worker`, the one it was opened in, is ended from the page.
 */
export function endDocument(task: { destroy(): Promise<void> }, worker?: PDFWorker): Promise<void> {
  return Promise.race([task.destroy(), goneWith(worker)]);
}

const runsWorkers = () => typeof Worker !== 'undefined' && !needsInProcessPdfWorker();

// The host's threads each worker runs on, by their ids: null when they could
// not be told. WebKit gives every worker a thread of its own, all of one name,
// so a worker's thread is the one that was not there before it was born.
const workerThreads = new WeakMap<PDFWorker, Promise<readonly string[] | null>>();
// Workers are born one at a time, each once the one before has its thread: two
// born together could not be told apart. A birth that never comes lets the
// next go after this long; its worker's thread then stays unknown.
let births: Promise<unknown> = Promise.resolve();
const birthWaitMs = 30_000;

async function threadOf(worker: PDFWorker, before: Readonly<Record<string, number>> | undefined): Promise<readonly string[] | null> {
  if (!before) return null;
  let waited: ReturnType<typeof setTimeout> | undefined;
  const started = await Promise.race([
    worker.promise.then(() => !worker.destroyed, () => false),
    goneWith(worker).then(() => false),
    new Promise<false>((resolve) => (waited = setTimeout(() => resolve(false), birthWaitMs))),
  ]);
  clearTimeout(waited);
  if (!started) return null;
  const after = (await readEngineCost())?.workerThreads;
  const born = after ? Object.keys(after).filter((thread) => !(thread in before)) : [];
  return born.length === 1 ? born : null;
}

/** A new worker; in the host, born alone, so that the thread it runs on is known to be its own. */
function bornWorker(): Promise<PDFWorker> {
  if (!isNativeHost()) return Promise.resolve(new PDFWorker());
  const birth = births.then(async () => {
    const before = (await readEngineCost())?.workerThreads;
    const worker = new PDFWorker();
    const threads = threadOf(worker, before);
    workerThreads.set(worker, threads);
    return { worker, threads };
  });
  births = birth.then(({ threads }) => threads).catch(() => undefined);
  return birth.then(({ worker }) => worker);
}

/** The host's threads that `worker` runs on, once known (null where they cannot be told); undefined for none. */
export function pdfWorkerThreads(worker: PDFWorker | undefined): Promise<readonly string[] | null> | undefined {
  return worker ? workerThreads.get(worker) : undefined;
}

const living = (worker: PDFWorker): PDFWorker | Promise<PDFWorker> => (worker.destroyed ? bornWorker() : worker);

// A worker started ahead of the next document: its module of 1.2 MB is
// fetched through the host's scheme and compiled meanwhile.
let spare: Promise<PDFWorker> | undefined;

/** Starts a worker for the next document to open, while the reader chooses one. */
export function startSparePdfWorker(): Promise<void> | undefined {
  if (!runsWorkers()) return undefined;
  spare = spare ? spare.then(living) : bornWorker();
  return spare.then((worker) => worker.promise);
}

/**
 * A worker for one open document, which ends it with the document or when
 * its work has to end whatever it is doing (`endPdfWorker`), without ending
 * anyone else's document. Nothing where the worker runs in the page or the
 * page has no workers.
 */
export function ownPdfWorker(): Promise<PDFWorker> | undefined {
  if (!runsWorkers()) return undefined;
  const started = spare;
  spare = undefined;
  return started ? started.then(living) : bornWorker();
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
 * from the page): its documents fail, and their ends count as answered.
 */
export function endPdfWorker(worker: PDFWorker | undefined): void {
  if (!worker) return;
  worker.destroy();
  goneWith(worker);
  endWorkerNow.get(worker)?.();
}
