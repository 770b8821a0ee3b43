// The 16 named colours and the rules that turn a node's colour fields into
// the colours of its card and of its marks in the readers. Nodes store keys;
// how a key looks is decided here.
import { translate } from '../l10n';
import type { MapNode } from '../store/types';

export type PaletteKey =
  | 'yellow'
  | 'green'
  | 'blue'
  | 'pink'
  | 'brightYellow'
  | 'lime'
  | 'cyan'
  | 'red'
  | 'orange'
  | 'darkGreen'
  | 'darkBlue'
  | 'darkRed'
  | 'white'
  | 'lightGray'
  | 'gray'
  | 'purple';

export interface PaletteEntry {
  key: PaletteKey;
  labelKey: string;
  fill: string;
  strong: string;
}

export const highlightPalette: readonly PaletteEntry[] = [
  { key: 'yellow', labelKey: 'app.d451c07d739b', fill: '#fff4a8', strong: '#f0ce49' },
  { key: 'green', labelKey: 'app.30c83dc25b12', fill: '#bdf5c4', strong: '#79ca8a' },
  { key: 'blue', labelKey: 'app.67035e6b7f82', fill: '#bdd9ff', strong: '#80ace4' },
  { key: 'pink', labelKey: 'app.dbd379b39f0d', fill: '#ffbfd1', strong: '#e88eaa' },
  { key: 'brightYellow', labelKey: 'palette.brightYellow', fill: '#ffff00', strong: '#ffff00' },
  { key: 'lime', labelKey: 'palette.lime', fill: '#00ee00', strong: '#00ee00' },
  { key: 'cyan', labelKey: 'palette.cyan', fill: '#00b9ef', strong: '#00b9ef' },
  { key: 'red', labelKey: 'palette.red', fill: '#ff0000', strong: '#ff0000' },
  { key: 'orange', labelKey: 'palette.orange', fill: '#ff8000', strong: '#ff8000' },
  { key: 'darkGreen', labelKey: 'palette.darkGreen', fill: '#008544', strong: '#008544' },
  { key: 'darkBlue', labelKey: 'palette.darkBlue', fill: '#0643b0', strong: '#0643b0' },
  { key: 'darkRed', labelKey: 'palette.darkRed', fill: '#d6190c', strong: '#d6190c' },
  { key: 'white', labelKey: 'palette.white', fill: '#ffffff', strong: '#ffffff' },
  { key: 'lightGray', labelKey: 'palette.lightGray', fill: '#d9d9d9', strong: '#d9d9d9' },
  { key: 'gray', labelKey: 'palette.gray', fill: '#b5b5b5', strong: '#b5b5b5' },
  { key: 'purple', labelKey: 'palette.purple', fill: '#c29edf', strong: '#c29edf' },
];

const entries = new Map<string, PaletteEntry>(highlightPalette.map((entry) => [entry.key, entry]));
const defaultEntry = highlightPalette[0]!;
const greenEntry = highlightPalette[1]!;

export function isPaletteKey(value: unknown): value is PaletteKey {
  return typeof value === 'string' && entries.has(value);
}

/** The entry of a key; anything that is not a key (also a key from a newer version) gets the default. */
export function paletteEntry(key: string | null | undefined): PaletteEntry {
  return (key ? entries.get(key) : undefined) ?? defaultEntry;
}

export function paletteLabel(key: string | null | undefined): string {
  return translate(paletteEntry(key).labelKey);
}

export interface NodeColors {
  label: string;
  fill: string;
  strong: string;
}

const hexColour = /^#[0-9a-f]{6}$/i;

/** The imported colour when it is a six-digit hex colour; anything else is ignored. */
export function validSourceColor(node: Pick<MapNode, 'sourceColor'>): string | undefined {
  return typeof node.sourceColor === 'string' && hexColour.test(node.sourceColor) ? node.sourceColor : undefined;
}

function channels(hex: string): [number, number, number] {
  return [1, 3, 5].map((start) => Number.parseInt(hex.slice(start, start + 2), 16)) as [number, number, number];
}

function hexPair(value: number): string {
  return value.toString(16).padStart(2, '0');
}

/**
 * A pale version of a dark imported colour, so the card's text stays readable:
 * c × 0.3 + 178.5 rounded half up, in tenths so that no float error moves a half.
 */
function paleFill(rgb: [number, number, number]): string {
  return `#${rgb.map((c) => hexPair(Math.floor((3 * c + 1785 + 5) / 10))).join('')}`;
}

export function nodeColors(node: Pick<MapNode, 'color' | 'sourceColor'>): NodeColors {
  const entry = paletteEntry(node.color);
  const label = translate(entry.labelKey);
  const source = validSourceColor(node);
  if (!source) return { label, fill: entry.fill, strong: entry.strong };
  const rgb = channels(source);
  const fill = rgb.every((c) => c >= 140) ? source : paleFill(rgb);
  return { label, fill, strong: source };
}

export interface CardColors {
  fill: string;
  strong: string;
  /** Text colour on the coloured top row; only used when the node has a colour of its own. */
  ink: string;
}

export function inkFor(fill: string): string {
  const [r, g, b] = channels(fill);
  return 0.299 * r + 0.587 * g + 0.114 * b < 145 ? '#fff' : '#24332b';
}

/** `rootCard`: the main root or the focused node. */
export function cardColors(node: Pick<MapNode, 'color' | 'sourceColor'>, rootCard: boolean): CardColors {
  let colours: { fill: string; strong: string };
  if (node.color) colours = nodeColors(node);
  else if (rootCard) colours = { fill: '#b7dcf7', strong: '#80b9de' };
  else colours = greenEntry;
  return { fill: colours.fill, strong: colours.strong, ink: inkFor(colours.fill) };
}

export interface HighlightMark {
  color: string;
  fill: boolean;
  underline: boolean;
}

export function highlightMark(node: Pick<MapNode, 'color' | 'sourceColor' | 'highlightStyle'>): HighlightMark {
  const style = node.highlightStyle;
  return {
    color: nodeColors(node).strong,
    fill: style !== 'underline',
    underline: style === 'underline' || style === 'fill-underline',
  };
}

export interface MarkStyle {
  background: string;
  border?: string;
  borderBottom?: string;
  borderRadius?: number;
}

/** The style of one PDF mark rectangle; image excerpts get a lighter fill and a frame. */
export function highlightCss(node: Pick<MapNode, 'color' | 'sourceColor' | 'highlightStyle' | 'image'>): MarkStyle {
  const mark = highlightMark(node);
  const image = Boolean(node.image);
  const style: MarkStyle = { background: mark.fill ? `${mark.color}${image ? '25' : '80'}` : 'transparent' };
  if (image) style.border = mark.fill ? `2px solid ${mark.color}` : '0 solid transparent';
  if (mark.underline) {
    style.borderBottom = `2px solid ${mark.color}`;
    style.borderRadius = 0;
  }
  return style;
}
