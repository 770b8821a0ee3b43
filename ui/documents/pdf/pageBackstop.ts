// The one backstop for the engine's work that no one has met yet: a page
// whose drawing does not end. It belongs to the open document and counts
// what the document's work really costs, never a guess that moves with the
// machine's load: in the host, the processor time and the memory of the web
// process, which the host reads for its own processes; where nothing
// measures the engine's worker (a browser), a long allowance of the wall. A
// busy machine makes a good page slow, never stopped. Past it the document's
// worker is ended, as nothing else stops a page's operators, and every
// drawing under way fails as stopped; the reader opens the document again in
// a fresh worker, and a stopped page is drawn again at the reader's word.
import type { PDFDocumentProxy, PDFWorker } from 'pdfjs-dist';
import { isCancelledDrawing } from './cancelledWork';
import { readEngineCost, type EngineCost, type ReadEngineCost } from './engineCost';
import { endPdfWorker, pdfWorkerThreads } from './pdfWorker';

export type { EngineCost, ReadEngineCost } from './engineCost';

export interface CostLimits {
  processorMs: number;
  /** What the web process may grow by: a runaway's harm is the memory it takes. */
  grownBytes: number;
  /** Where nothing measures the cost. */
  wallMs: number;
}

/**
 * What the document's drawing may cost at a stretch, from a drawing's start
 * until the engine has finished every drawing it was given. A scanned page of
 * a 600 dpi picture in JPEG 2000 takes the bare engine 55 s of a core; a
 * busy two-core machine stretches that on the wall several times over, but
 * not in the processor's time.
 */
export const pageLimits: CostLimits = { processorMs: 240_000, grownBytes: 2 ** 30, wallMs: 20 * 60_000 };

/** A page the reader asked for again: drawn as long as it takes, its memory still bounded. */
const readersWordLimits: CostLimits = { ...pageLimits, processorMs: Infinity, wallMs: Infinity };

const readingEveryMs = 1000;
// A reading in which the workers ran less than this share of it finds them at rest.
const restingShare = 0.05;
// Readings in a row that find the workers busy with nothing left to draw: the
// work of a page left goes on, which its cancel did not reach.
const leftBusyReadings = 5;

export interface CostWatch {
  end(): void;
  /** Whether the first reading measured the cost: false until it came. */
  measured(): boolean;
}

export interface CostWatchOptions {
  read?: ReadEngineCost;
  now?: () => number;
}

/** The processor time of the work a watch looks after at rest, from a reading; null where it is not known. */
export type WorkerMs = (cost: EngineCost) => number | null;

let watchOptions: CostWatchOptions = {};

/** Tests read the cost and the clock of their own. */
export function setBackstopWatch(options: CostWatchOptions): void {
  watchOptions = options;
}

/** Which of the limits a piece of work passed: its time, or the memory it took. */
export type PassedLimit = 'time' | 'memory';

/**
 * Calls `onSpent` once the cost since the call passes `limits()` (read at each
 * reading), with the limit it passed, unless `end` comes first; `onReading`
 * after each other reading, with whether it found the worker that `workerMs`
 * measures at rest (null where nothing measures it).
 */
export function watchCost(
  limits: () => CostLimits,
  onSpent: (passed: PassedLimit) => void,
  onReading: (resting: boolean | null) => void = () => undefined,
  workerMs: WorkerMs = () => null,
): CostWatch {
  const { read = readEngineCost, now = () => performance.now() } = watchOptions;
  const start = now();
  const first = read();
  let measured = false;
  void first.then((base) => (measured = base !== null));
  let last: EngineCost | null = null;
  // Memory is counted from its lowest since the start: what an earlier piece of
  // work held and lets go of meanwhile (a cover's ended worker) is no room for this one.
  let lowest = Infinity;
  let ended = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const reading = async () => {
    const [base, cost] = [await first, await read()];
    if (ended) return;
    const limit = limits();
    if (base && cost) lowest = Math.min(lowest, base.residentBytes, cost.residentBytes);
    const passed: PassedLimit | null =
      base && cost
        ? cost.residentBytes - lowest >= limit.grownBytes
          ? 'memory'
          : cost.processorMs - base.processorMs >= limit.processorMs
            ? 'time'
            : null
        : !base && now() - start >= limit.wallMs
          ? 'time'
          : null;
    if (passed) {
      ended = true;
      onSpent(passed);
      return;
    }
    const [worked, before] = cost ? [workerMs(cost), workerMs(last ?? base ?? cost)] : [null, null];
    const resting = worked === null || before === null ? null : worked - before < restingShare * readingEveryMs;
    last = cost;
    timer = setTimeout(() => void reading(), readingEveryMs);
    onReading(resting);
  };
  timer = setTimeout(() => void reading(), readingEveryMs);
  return {
    end() {
      ended = true;
      clearTimeout(timer);
    },
    measured: () => measured,
  };
}

/** A drawing the backstop ended. */
export class PageStopped extends Error {
  constructor() {
    super('The drawing passed the backstop of its document');
    this.name = 'PageStopped';
  }
}

interface Drawing {
  readersWord: boolean;
  settled: boolean;
  stop(): void;
}

interface Door {
  worker?: PDFWorker;
  // The host's threads the worker runs on, once known: its own time is the
  // document's, whatever the page's other workers (a book's bytes, an import's
  // check and cover) spend beside it.
  threads?: readonly string[] | null;
  // Drawings given to the engine and not known to be finished there. One
  // cancelled has settled in the page, not in the worker: it counts
  // until the workers are found at rest with nothing else to draw, or, where
  // nothing measures them, until a later drawing comes back whole. Found busy
  // with nothing else to draw, the worker is ended.
  unfinished: Set<Drawing>;
  watch?: CostWatch;
  busyLeft: number;
}

const doors = new WeakMap<PDFDocumentProxy, Door>();

/** The document was opened in `worker` (none where the engine runs in the page), which ends with it. */
export function openedIn(document: PDFDocumentProxy, worker: PDFWorker | undefined): void {
  const door: Door = { worker, unfinished: new Set(), busyLeft: 0 };
  doors.set(document, door);
  void pdfWorkerThreads(worker)?.then((threads) => (door.threads = threads));
}

/** The processor time of the document's own worker, where the host has told its threads. */
function ownWorkerMs(door: Door): WorkerMs {
  return (cost) => {
    const { threads } = door;
    if (!threads || !cost.workerThreads) return null;
    return threads.reduce((sum, thread) => sum + (cost.workerThreads?.[thread] ?? 0), 0);
  };
}

function doorOf(document: PDFDocumentProxy): Door {
  let door = doors.get(document);
  if (!door) doors.set(document, (door = { unfinished: new Set(), busyLeft: 0 }));
  return door;
}

function rest(door: Door): void {
  door.watch?.end();
  door.watch = undefined;
  door.unfinished.clear();
  door.busyLeft = 0;
}

/** The document ended, and its work with it. */
export function closedDocument(document: PDFDocumentProxy): void {
  const door = doors.get(document);
  if (door) rest(door);
}

function spent(door: Door): void {
  const stopped = [...door.unfinished];
  rest(door);
  endPdfWorker(door.worker);
  for (const drawing of stopped) drawing.stop();
}

const drawing = (door: Door) => [...door.unfinished].filter((each) => !each.settled);

/**
 * Runs `work`, a drawing of the document's page that gives null when it was
 * cancelled, within the document's backstop: it fails with `PageStopped` once
 * the backstop is passed. `readersWord`: the reader asked for this page again.
 */
export function underBackstop<T>(
  document: PDFDocumentProxy,
  work: () => Promise<T>,
  { readersWord = false }: { readersWord?: boolean } = {},
): Promise<T> {
  const door = doorOf(document);
  return new Promise<T>((resolve, reject) => {
    const self: Drawing = { readersWord, settled: false, stop: () => reject(new PageStopped()) };
    door.unfinished.add(self);
    door.watch ??= watchCost(
      () => (drawing(door).some((each) => each.readersWord) ? readersWordLimits : pageLimits),
      () => spent(door),
      (resting) => {
        if (resting === null || drawing(door).length > 0) {
          door.busyLeft = 0;
        } else if (resting) {
          rest(door);
        } else if ((door.busyLeft += 1) >= leftBusyReadings) {
          spent(door);
        }
      },
      ownWorkerMs(door),
    );
    const settle = (whole: boolean) => {
      self.settled = true;
      if (whole) door.unfinished.delete(self);
      // The engine answers in turn where it runs unmeasured: a drawing back whole finished what came before.
      if (whole && !door.watch?.measured()) for (const each of door.unfinished) if (each.settled) door.unfinished.delete(each);
      if (door.unfinished.size === 0) rest(door);
    };
    work().then(
      (value) => {
        settle(value !== null);
        resolve(value);
      },
      (error: unknown) => {
        settle(!isCancelledDrawing(error));
        reject(error);
      },
    );
  });
}

