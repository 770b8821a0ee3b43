// The zoom field's text: a whole percentage with "%".

export function zoomPercent(value: number): number {
  return Math.round(value * 100);
}

export function zoomText(value: number): string {
  return `${zoomPercent(value)}%`;
}

const plainDecimal = /^\d+(?:\.\d+)?$/;

/** The percentage the reader typed, rounded and held to the bounds; null for anything but a plain decimal. */
export function parseZoomText(text: string, min: number, max: number): number | null {
  let number = text.trim();
  if (number.endsWith('%')) number = number.slice(0, -1).trim();
  if (!plainDecimal.test(number)) return null;
  return Math.max(Math.round(min * 100), Math.min(Math.round(max * 100), Math.round(Number(number))));
}
