// The pages of the open book that the document's backstop stopped. Each says
// so and is not drawn again on its own, which would cost as much again,
// until the reader asks for it ("Draw again") or the zoom changes; the next
// open of the book tries every page afresh.
import { createContext } from 'react';

export interface StoppedPages {
  has(page: number): boolean;
  /** The reader asked for the page again: its next drawing is at the reader's word. */
  asked(page: number): boolean;
  stopped(page: number): void;
  drawAgain(page: number): void;
}

export const StoppedPagesContext = createContext<StoppedPages>({
  has: () => false,
  asked: () => false,
  stopped: () => undefined,
  drawAgain: () => undefined,
});
