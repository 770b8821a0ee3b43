// The continuous list moves its own scroll position when its slots change
// size (a zoom, a narrower window), to keep the page in view where it was.
// Such a move is no scroll of the reader's: what is open on a page stays.
import { createContext } from 'react';

export interface ListPlacement {
  /** Whether the list's scroll position is the one the list itself last set, not yet moved by the reader. */
  isOwnPlacement(scrollTop: number): boolean;
}

export const ListPlacementContext = createContext<ListPlacement | null>(null);
