// How often the engine's workers have spoken to the page. A page's work sends
// the page what it makes as it goes (its operators by the thousand, each
// picture and face once made, each range of the file it needs); a page whose
// pattern draws itself without end sends nothing at all while it grows its
// worker by a hundred MiB and more for each second of the processor's time.

let heard = 0;

/** Counts the messages of `port`, an engine's worker. */
export function listenToEngine(port: { addEventListener(type: 'message', listener: () => void): void }): void {
  port.addEventListener('message', () => {
    heard += 1;
  });
}

/**
 * A slice of the page's own painting of what the engine sent. A page whose
 * operators come quickly may take longer to paint than to make, with the
 * worker done and quiet meanwhile: that is work going on, not silence.
 */
export function heardFromPainting(): void {
  heard += 1;
}

/** The messages heard from the engine's workers so far, and the slices of painting. */
export function engineHeard(): number {
  return heard;
}

/**
 * What the engine may spend on a page without a word to the page, in the
 * processor's time, once it has been heard from.
 */
export const pageSilenceBudgetMs = 2000;

/** A page's bound hears the engine: silent past `pageSilenceBudgetMs`, its drawing is stopped. */
export const pageDrawHearing = { heard: engineHeard, silentMs: pageSilenceBudgetMs } as const;
