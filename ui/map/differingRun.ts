// Where two lists of one map differ: an edit of a large map leaves most nodes
// as the very objects of the list before, in the same order.
import type { MapNode } from '../store/types';

/** The one run where the lists differ: `before[start, beforeEnd)` became `after[start, afterEnd)`. */
export interface DifferingRun {
  start: number;
  beforeEnd: number;
  afterEnd: number;
}

export function differingRun(before: readonly MapNode[], after: readonly MapNode[]): DifferingRun {
  let start = 0;
  const shorter = Math.min(before.length, after.length);
  while (start < shorter && before[start] === after[start]) start += 1;
  let beforeEnd = before.length;
  let afterEnd = after.length;
  while (beforeEnd > start && afterEnd > start && before[beforeEnd - 1] === after[afterEnd - 1]) {
    beforeEnd -= 1;
    afterEnd -= 1;
  }
  return { start, beforeEnd, afterEnd };
}
