// MarginNote's highlight styles and the colours they stand for: the colour
// as MarginNote drew it, and the nearest key of our own palette.

export const marginSourceColors = [
  '#F5EF92', '#B6EFA3', '#A6C4DC', '#F59FA3', '#F5EF00', '#00EF00', '#00B2DC', '#F50000',
  '#F57700', '#007737', '#003A9A', '#C6190E', '#F5EFDC', '#D1CCBC', '#ACA89B', '#BB93C1',
] as const;

export const marginPaletteKeys = [
  'yellow', 'green', 'blue', 'pink', 'yellow', 'green', 'blue', 'pink',
  'yellow', 'green', 'blue', 'pink', 'yellow', 'yellow', 'yellow', 'pink',
] as const;

export interface MarginColor {
  color: string;
  sourceColor: string;
  sourceStyle: string;
}

const stylePattern = /^mbooks-annotation[012]?[0-9a-f]$/i;

/** Only the last character counts: "mbooks-annotation12" is index 2. */
export function marginStyleColor(style: unknown): MarginColor | undefined {
  if (typeof style !== 'string' || !stylePattern.test(style)) return undefined;
  const index = Number.parseInt(style.slice(-1), 16);
  return { color: marginPaletteKeys[index]!, sourceColor: marginSourceColors[index]!, sourceStyle: style };
}
