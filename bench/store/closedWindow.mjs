// The page's resident memory once a book is closed, read every second over a
// window (BENCH_CLOSED_WINDOW_S seconds, 15 unless set): a script engine
// frees a closed book's bytes at a collection of its own choosing, so the
// figure is when the page first fell within the goal of where it began, and
// the least it held over the window, not one reading.

const MiB = 1024 * 1024;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Seconds of the window after each close. */
export const closedWindowSeconds = (() => {
  const seconds = Number(process.env.BENCH_CLOSED_WINDOW_S ?? 15);
  if (!Number.isFinite(seconds) || seconds < 1) throw new Error(`BENCH_CLOSED_WINDOW_S must be a number of seconds, not ${process.env.BENCH_CLOSED_WINDOW_S}`);
  return seconds;
})();

/**
 * Reads `resident()` every second for `seconds` (the window unless given);
 * the goal is within 100 MiB of `baseline`. Gives the least, the first second at
 * which the reading was within the goal (null if never), and every reading.
 */
export async function closedWindow(resident, baseline, { seconds = closedWindowSeconds } = {}) {
  const started = Date.now();
  const readings = [];
  let fellAt = null;
  for (let second = 0; second <= seconds; second += 1) {
    // Read on the second from the window's start, whatever a reading took.
    await sleep(Math.max(0, started + second * 1000 - Date.now()));
    const bytes = resident();
    readings.push(bytes);
    if (fellAt === null && bytes - baseline <= 100 * MiB) fellAt = second;
  }
  return { least: Math.min(...readings), fellAt, readings, seconds };
}

/** One line: when it fell within the goal, the least, and the readings in MiB (a run of equal ones shortened). */
export function describeWindow({ least, fellAt, readings, seconds }, baseline) {
  const mib = (bytes) => Math.round(bytes / MiB);
  const runs = [];
  readings.forEach((bytes, second) => {
    const last = runs.at(-1);
    if (last && last.mib === mib(bytes)) last.to = second;
    else runs.push({ from: second, to: second, mib: mib(bytes) });
  });
  const shown = runs.map(({ from, to, mib: value }) => (from === to ? `${from}s ${value}` : `${from}-${to}s ${value}`)).join(', ');
  const fell = fellAt === null ? `not within 100 MiB in ${seconds} s` : `within 100 MiB after ${fellAt} s`;
  return `${fell}; least ${mib(least)} MiB (${mib(least - baseline)} more) over ${seconds} s; readings (MiB): ${shown}`;
}
