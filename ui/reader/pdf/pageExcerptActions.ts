// What a drawn page's gestures and keys may ask of its excerpts. A shape of
// its own, so the input modules and the hook that answers them need not
// import each other.
import type { Point } from '../../store/types';
import type { FractionRect } from '../common/readerTypes';
import type { TextPoint } from './textPoints';

/** What the page's gestures and keys may do; every call reads the latest state. */
export interface PageExcerptActions {
  settle(point?: Point): void;
  textPointNear(x: number, y: number): TextPoint | null;
  pickWordAt(x: number, y: number): TextPoint | null;
  startRegionDrag(x: number, y: number): boolean;
  updateRegionDrag(x: number, y: number, final: boolean): void;
  /** The drag's start as a point on the screen, while one is under way. */
  dragOrigin(): Point | null;
  showRegion(rect: FractionRect | null): void;
  region(): FractionRect | null;
  dropRegion(): void;
  closeToolbars(): void;
  /** The toolbars and the dictionary panel. */
  closePanels(): void;
  closeAll(): void;
  swipe(step: 1 | -1): void;
  pageBox(): DOMRect | null;
  rendered(): boolean;
}
