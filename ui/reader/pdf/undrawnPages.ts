// The pages of the open book that cost too much to draw. Each is shown as
// not drawn, and is not tried again while the book stays open: its drawing
// would cost as much again.
import { createContext } from 'react';

export interface UndrawnPages {
  has(page: number): boolean;
  /** The page passed its bound of work: it is marked, and the document is opened again in a fresh worker. */
  tooCostly(page: number): void;
}

export const UndrawnPagesContext = createContext<UndrawnPages>({ has: () => false, tooCostly: () => undefined });
