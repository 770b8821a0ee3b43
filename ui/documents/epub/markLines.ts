// The boxes a mark of the page is drawn with. The engine gives one box per run
// of text, as tall as the run's own font: inline code, set smaller than the
// text around it, gets a shorter box, and a mark over a line break showed a
// white strip where the next line began with code. A box shorter than the
// mark's usual one takes the height of the text beside it on its line; alone
// on its line, it grows by what it lacks, first up to the line above where
// that is close enough, then down. Boxes of the usual height or taller (a
// heading's) stay as they are, and so do the gaps of widely spaced text.

export interface MarkBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? 0;
}

const bottomOf = (box: MarkBox) => box.top + box.height;

function grown(box: MarkBox, boxes: readonly MarkBox[], usual: number): MarkBox {
  const beside = boxes.filter((other) => other.height >= usual && other.top < bottomOf(box) && bottomOf(other) > box.top);
  if (beside.length > 0) {
    const top = Math.min(...beside.map((other) => other.top));
    return { left: box.left, top, width: box.width, height: Math.max(...beside.map(bottomOf)) - top };
  }
  const lacking = usual - box.height;
  const above = Math.max(-Infinity, ...boxes.filter((other) => bottomOf(other) <= box.top).map(bottomOf));
  const below = Math.min(Infinity, ...boxes.filter((other) => other.top >= bottomOf(box)).map((other) => other.top));
  const gapUp = box.top - above;
  const up = gapUp <= lacking ? gapUp : lacking / 2;
  const down = Math.min(lacking - up, below - bottomOf(box));
  return { left: box.left, top: box.top - up, width: box.width, height: box.height + up + down };
}

/** The boxes, those shorter than the mark's usual box grown to meet the lines beside them. */
export function evenMarkBoxes(boxes: readonly MarkBox[]): MarkBox[] {
  const usual = median(boxes.map((box) => box.height));
  return boxes.map((box) => (box.height >= usual ? box : grown(box, boxes, usual)));
}

interface MarkShape {
  filteredRanges(): MarkBox[];
}

/** Has the engine's highlight and underline marks draw with `evenMarkBoxes`. */
export function evenEngineMarks(highlight: { prototype: object }): void {
  const shape = highlight.prototype as MarkShape;
  const engineBoxes = shape.filteredRanges;
  Object.defineProperty(highlight.prototype, 'filteredRanges', {
    configurable: true,
    writable: true,
    value(this: MarkShape) {
      return evenMarkBoxes(engineBoxes.call(this));
    },
  });
}
