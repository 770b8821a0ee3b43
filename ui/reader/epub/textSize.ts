// The EPUB text size, in percent of the book's own.

export const textSizeBounds = { min: 75, max: 160 } as const;

export function clampTextSize(size: number): number {
  return Math.max(textSizeBounds.min, Math.min(textSizeBounds.max, size));
}
