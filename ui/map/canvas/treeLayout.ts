// The canvas's layout of the visible tree, kept from one edit to the next.
// `layoutTree` lays out the whole map, which on a large map costs more than
// the edit: one card added, one leaf removed or one card moved changes the
// spans of its parents' chain only, and a card's place is worked out from the
// chain above it when the canvas asks for it.
//
// The places are the very numbers `layoutTree` gives: with whole-pixel heights
// (what the browser measures) and a whole-pixel anchor every span is a whole
// number and every offset a multiple of one half, which a float holds exactly
// whatever order the sums run in. Any other height or anchor takes the full layout.

import type { MapNode } from '../../store/types';
import { columnStart, columnStep, layoutTree, minimumCardHeight, slotGap, topMargin } from '../layout';
import type { Point } from '../mapTypes';
import { isFold, type FoldStep, type TreeStep } from './visibleTree';

/** What the cards read of a layout. */
export interface LayoutPlaces {
  get(id: string): Point | undefined;
  /**
   * The places of the `count` cards of the visible list the layout was made
   * for, in its order; null when the layout cannot tell them so. A map moved
   * whole reads every place, in one walk rather than a lookup for each.
   */
  inOrder?(count: number): readonly Point[] | null;
  /**
   * For each of the `count` cards of the visible list, in its order, where
   * its parent stands in that list (-1 for a root); null when the layout
   * cannot tell. The links read a card's parent here rather than look for it.
   */
  parentsInOrder?(count: number): Int32Array | null;
  /**
   * The places of `inOrder` as two rows of numbers, made without a point for
   * each card: a map moved whole compares its cards with them and makes a
   * point only for the few cards it builds anew.
   */
  coordsInOrder?(count: number): PlaceRows | null;
}

export interface PlaceRows {
  xs: Float64Array;
  ys: Float64Array;
}

interface Slot {
  id: string;
  order: number;
  parent: Slot | null;
  /** In tree order. */
  children: Slot[];
  depth: number;
  height: number;
  span: number;
  /** Its top below its parent's top; a root's top. */
  offset: number;
  /** Its place as last asked for, while the layout's `version` is `placedAt`. */
  place: Point | undefined;
  placedAt: number;
}

/**
 * A layout that the next step of the same tree updates in place: once a
 * newer layout was made from it, it gives the newer places.
 */
export interface TreeLayout extends LayoutPlaces {
  /** The visible tree's shape it was made for. */
  readonly shape: number;
}

interface SlotLayout extends TreeLayout {
  shape: number;
  /**
   * Raised whenever a step or a new height moves anything: until then a
   * card's place is the one worked out before, the same object, so that a
   * rebuild that moved nothing (a selection, a colour) walks no chain and
   * finds every card where it stands.
   */
  version: number;
  readonly slots: Map<string, Slot>;
  readonly roots: Slot[];
  readonly anchor: Point | null;
  /** Every place in tree order, as of `version` `orderedAt`. */
  ordered: Point[];
  orderedAt: number;
  /** Each card's parent by order, as of the `shape` `parentsAt`. */
  parents: Int32Array | null;
  parentsAt: number;
  /** Every place in tree order as numbers, as of `version` `coordsAt`. */
  coords: PlaceRows | null;
  coordsAt: number;
}

const heightOf = (heights: ReadonlyMap<string, number> | null, id: string) =>
  Math.max(minimumCardHeight, heights?.get(id) ?? minimumCardHeight);

/** Its span from its children's, and their offsets in it: the block of children centred in the span. */
function spread(slot: Slot): void {
  let used = 0;
  for (let index = 0; index < slot.children.length; index += 1) used += (index === 0 ? 0 : slotGap) + slot.children[index]!.span;
  slot.span = Math.max(slot.height, used);
  let running = (slot.span - used) / 2;
  for (const child of slot.children) {
    child.offset = running;
    running += child.span + slotGap;
  }
}

/** The slot spread again, then its parent, up to the roots, then the roots one under the other. */
function settle(from: Slot | null, roots: readonly Slot[]): void {
  for (let slot = from; slot !== null; slot = slot.parent) spread(slot);
  let top = 0;
  for (const root of roots) {
    root.offset = top;
    top += root.span + slotGap;
  }
}

function placeOf(layout: SlotLayout, id: string): Point | undefined {
  const slot = layout.slots.get(id);
  if (!slot) return undefined;
  if (slot.placedAt === layout.version) return slot.place!;
  slot.place = placeInLayout(layout, slot);
  slot.placedAt = layout.version;
  return slot.place;
}

/** How far the anchor moves every place: the first root stands at the anchor. */
function anchorShift(layout: SlotLayout): Point {
  const first = layout.roots[0];
  if (!layout.anchor || !first) return { x: 0, y: 0 };
  return { x: layout.anchor.x - columnStart, y: layout.anchor.y - (topMargin + first.offset + (first.span - first.height) / 2) };
}

function placeAt(slot: Slot, top: number, shift: Point): Point {
  const x = columnStart + columnStep * slot.depth + shift.x;
  const y = topMargin + top + (slot.span - slot.height) / 2 + shift.y;
  // A card the change did not move keeps its very place: a map of thousands
  // asked for every place again makes no new point for each card.
  const was = slot.place;
  return was !== undefined && was.x === x && was.y === y ? was : { x, y };
}

function placeInLayout(layout: SlotLayout, slot: Slot): Point {
  let top = 0;
  for (let up: Slot | null = slot; up !== null; up = up.parent) top += up.offset;
  return placeAt(slot, top, anchorShift(layout));
}

/** Every place, down the tree from each root: a card's top is its parent's and its own offset. */
/**
 * Every slot down the tree in the visible list's order, with its top and its
 * parent's place in that order (-1 for a root); false when the tree does not
 * hold exactly `count` cards.
 */
function walkInOrder(layout: SlotLayout, count: number, visit: (slot: Slot, top: number, at: number, parent: number) => void): boolean {
  if (count !== layout.slots.size) return false;
  const stack: Slot[] = [];
  const tops: number[] = [];
  const above: number[] = [];
  for (let root = layout.roots.length - 1; root >= 0; root -= 1) {
    stack.push(layout.roots[root]!);
    tops.push(layout.roots[root]!.offset);
    above.push(-1);
  }
  let at = 0;
  while (stack.length > 0) {
    const slot = stack.pop()!;
    const top = tops.pop()!;
    if (at === count) return false;
    visit(slot, top, at, above.pop()!);
    for (let child = slot.children.length - 1; child >= 0; child -= 1) {
      stack.push(slot.children[child]!);
      tops.push(top + slot.children[child]!.offset);
      above.push(at);
    }
    at += 1;
  }
  return at === count;
}

function placesInOrder(layout: SlotLayout, count: number): Point[] | null {
  if (count !== layout.slots.size) return null;
  if (layout.orderedAt === layout.version) return layout.ordered;
  const shift = anchorShift(layout);
  const places: Point[] = [];
  const whole = walkInOrder(layout, count, (slot, top) => {
    if (slot.placedAt !== layout.version) {
      slot.place = placeAt(slot, top, shift);
      slot.placedAt = layout.version;
    }
    places.push(slot.place!);
  });
  if (!whole) return null;
  layout.ordered = places;
  layout.orderedAt = layout.version;
  return places;
}

/** `placesInOrder` as numbers. */
function coordsInOrder(layout: SlotLayout, count: number): PlaceRows | null {
  if (count !== layout.slots.size) return null;
  if (layout.coordsAt === layout.version && layout.coords?.xs.length === count) return layout.coords;
  const shift = anchorShift(layout);
  const xs = new Float64Array(count);
  const ys = new Float64Array(count);
  const whole = walkInOrder(layout, count, (slot, top, at) => {
    xs[at] = columnStart + columnStep * slot.depth + shift.x;
    ys[at] = topMargin + top + (slot.span - slot.height) / 2 + shift.y;
  });
  if (!whole) return null;
  layout.coords = { xs, ys };
  layout.coordsAt = layout.version;
  return layout.coords;
}

/** Down the tree as `placesInOrder` walks it, each card's parent's place in that order. */
function parentsInOrder(layout: SlotLayout, count: number): Int32Array | null {
  if (count !== layout.slots.size) return null;
  if (layout.parentsAt === layout.shape && layout.parents?.length === count) return layout.parents;
  const parents = new Int32Array(count);
  if (!walkInOrder(layout, count, (_slot, _top, at, parent) => (parents[at] = parent))) return null;
  layout.parents = parents;
  layout.parentsAt = layout.shape;
  return parents;
}

function slotLayout(shape: number, slots: Map<string, Slot>, roots: Slot[], anchor: Point | null): SlotLayout {
  const layout: SlotLayout = {
    shape,
    version: 0,
    slots,
    roots,
    anchor,
    ordered: [],
    orderedAt: -1,
    parents: null,
    parentsAt: -1,
    coords: null,
    coordsAt: -1,
    get: (id) => placeOf(layout, id),
    inOrder: (count) => placesInOrder(layout, count),
    parentsInOrder: (count) => parentsInOrder(layout, count),
    coordsInOrder: (count) => coordsInOrder(layout, count),
  };
  return layout;
}

const isWhole = (point: Point | null) => point === null || (Number.isInteger(point.x) && Number.isInteger(point.y));

/**
 * The layout of a list in tree order (what `visibleNodes` gives); null for any
 * other list, for heights or an anchor that are not whole pixels.
 */
export function buildTreeLayout(
  visible: readonly MapNode[],
  shape: number,
  anchor: Point | null,
  heights: ReadonlyMap<string, number> | null,
): TreeLayout | null {
  if (!isWhole(anchor)) return null;
  const slots = new Map<string, Slot>();
  const listed: Slot[] = [];
  for (const node of visible) {
    if (slots.has(node.id)) return null;
    const height = heightOf(heights, node.id);
    if (!Number.isInteger(height)) return null;
    const slot: Slot = { id: node.id, order: node.order, parent: null, children: [], depth: 0, height, span: height, offset: 0, place: undefined, placedAt: -1 };
    slots.set(node.id, slot);
    listed.push(slot);
  }
  const roots: Slot[] = [];
  // The branch the list is in: each card's parent must be on it, and come before it.
  const path: Slot[] = [];
  for (let index = 0; index < visible.length; index += 1) {
    const node = visible[index]!;
    const slot = listed[index]!;
    const parent = node.parentId === null ? undefined : slots.get(node.parentId);
    if (parent === undefined) {
      path.length = 0;
      roots.push(slot);
    } else {
      while (path.length > 0 && path[path.length - 1] !== parent) path.pop();
      if (path.length === 0) return null;
      const before = parent.children[parent.children.length - 1];
      if (before !== undefined && before.order > slot.order) return null;
      parent.children.push(slot);
      slot.parent = parent;
      slot.depth = parent.depth + 1;
    }
    path.push(slot);
  }
  // Children come after their parents: from the end every child is settled before its parent.
  for (let index = listed.length - 1; index >= 0; index -= 1) spread(listed[index]!);
  settle(null, roots);
  return slotLayout(shape, slots, roots, anchor);
}

/** Where a card of that order goes among the children: after those of no greater order. */
function insertAt(children: readonly Slot[], order: number): number {
  let at = children.length;
  while (at > 0 && children[at - 1]!.order > order) at -= 1;
  return at;
}

function setDepth(slot: Slot, depth: number): void {
  const stack: [Slot, number][] = [[slot, depth]];
  while (stack.length > 0) {
    const [one, at] = stack.pop()!;
    one.depth = at;
    for (const child of one.children) stack.push([child, at + 1]);
  }
}

/** A shown card folded (its slots below it gone) or unfolded (slots made for its branch, in tree order). */
function applyFold(layout: SlotLayout, step: FoldStep, heights: ReadonlyMap<string, number> | null): boolean {
  const { slots, roots } = layout;
  const slot = slots.get(step.node.id);
  if (!slot) return false;
  if (step.kind === 'folded') {
    const gone = [...slot.children];
    while (gone.length > 0) {
      const one = gone.pop()!;
      slots.delete(one.id);
      gone.push(...one.children);
    }
    slot.children = [];
    settle(slot, roots);
    return true;
  }
  if (slot.children.length > 0) return false;
  const made: Slot[] = [];
  for (const node of step.branch) {
    const parent = node.parentId === null ? undefined : slots.get(node.parentId);
    const height = heightOf(heights, node.id);
    if (!parent || slots.has(node.id) || !Number.isInteger(height)) return false;
    const one: Slot = { id: node.id, order: node.order, parent, children: [], depth: parent.depth + 1, height, span: height, offset: 0, place: undefined, placedAt: -1 };
    parent.children.push(one);
    slots.set(node.id, one);
    made.push(one);
  }
  // Children come after their parents: from the end every child is settled before its parent.
  for (let index = made.length - 1; index >= 0; index -= 1) spread(made[index]!);
  settle(slot, roots);
  return true;
}

/** Applies the step to the layout; false when it cannot, which leaves the layout to be thrown away. */
function applyStep(layout: SlotLayout, step: TreeStep, heights: ReadonlyMap<string, number> | null): boolean {
  if (isFold(step)) return applyFold(layout, step, heights);
  const { slots, roots } = layout;
  const node = step.node;
  if (step.kind === 'added') {
    const parent = node.parentId === null ? undefined : slots.get(node.parentId);
    const height = heightOf(heights, node.id);
    if (!parent || slots.has(node.id) || !Number.isInteger(height)) return false;
    const slot: Slot = { id: node.id, order: node.order, parent, children: [], depth: parent.depth + 1, height, span: height, offset: 0, place: undefined, placedAt: -1 };
    parent.children.splice(insertAt(parent.children, node.order), 0, slot);
    slots.set(node.id, slot);
    settle(parent, roots);
    return true;
  }
  const slot = slots.get(node.id);
  // A leaf that was not shown leaves the shown tree as it was.
  if (!slot) return step.kind === 'removed';
  const siblings = slot.parent?.children ?? roots;
  const at = siblings.indexOf(slot);
  if (at < 0) return false;
  if (step.kind === 'removed') {
    if (slot.children.length > 0) return false;
    siblings.splice(at, 1);
    slots.delete(node.id);
    settle(slot.parent, roots);
    return true;
  }
  const parent = node.parentId === null ? undefined : slots.get(node.parentId);
  if (!parent || !slot.parent) return false;
  for (let up: Slot | null = parent; up !== null; up = up.parent) if (up === slot) return false;
  const old = slot.parent;
  siblings.splice(at, 1);
  // Among siblings of the same order the list decides, which the slots do not know.
  if (parent.children.some((sibling) => sibling.order === node.order)) return false;
  settle(old, roots);
  slot.order = node.order;
  slot.parent = parent;
  parent.children.splice(insertAt(parent.children, node.order), 0, slot);
  setDepth(slot, parent.depth + 1);
  settle(parent, roots);
  return true;
}

/** Past this many cards measured anew, laying the tree out anew costs less than settling each one's chain. */
const resizedAtMost = 32;

export interface NextLayout {
  places: LayoutPlaces;
  /** What the next step starts from; null when the places could not be kept as a tree. */
  layout: TreeLayout | null;
}

/**
 * The layout of the visible tree: `previous` updated in place when the tree
 * is the next of the same shape or one step on, with `resized` the cards whose
 * height changed since; else laid out anew, and by `layoutTree` when it cannot
 * be kept (a list out of tree order, heights in fractions of a pixel).
 */
export function nextTreeLayout(
  previous: TreeLayout | null,
  tree: { visible: readonly MapNode[]; shape: number; step: TreeStep | null },
  anchor: Point | null,
  heights: ReadonlyMap<string, number> | null,
  resized: ReadonlySet<string>,
): NextLayout {
  const last = previous as SlotLayout | null;
  const follows =
    last !== null &&
    resized.size <= resizedAtMost &&
    last.anchor?.x === anchor?.x &&
    last.anchor?.y === anchor?.y &&
    (last.shape === tree.shape || (last.shape === tree.shape - 1 && tree.step !== null));
  if (last && follows && kept(last, tree, heights, resized)) {
    last.shape = tree.shape;
    return { places: last, layout: last };
  }
  const built = buildTreeLayout(tree.visible, tree.shape, anchor, heights);
  return built ? { places: built, layout: built } : { places: layoutTree(tree.visible, anchor, heights), layout: null };
}

function kept(
  layout: SlotLayout,
  tree: { shape: number; step: TreeStep | null },
  heights: ReadonlyMap<string, number> | null,
  resized: ReadonlySet<string>,
): boolean {
  for (const id of resized) {
    const slot = layout.slots.get(id);
    if (!slot) continue;
    const height = heightOf(heights, id);
    if (!Number.isInteger(height)) return false;
    layout.version += 1;
    slot.height = height;
    settle(slot, layout.roots);
  }
  if (layout.shape === tree.shape) return true;
  layout.version += 1;
  return applyStep(layout, tree.step!, heights);
}
