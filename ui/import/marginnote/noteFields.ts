// Reading the fields of the notes database's rows: texts, the child links of
// the mind map, a source document's hash and the title a source is matched by.

export type CellValue = string | number | Uint8Array | null;
/** One row, column name to value; made without a prototype. */
export type NoteRow = Readonly<Record<string, CellValue>>;

/** Wherever a text is expected, anything else counts as the empty text. */
export function textOf(value: CellValue | undefined): string {
  return typeof value === 'string' ? value : '';
}

/** Child ids in child order; empty pieces and later repeats dropped. */
export function splitMindLinks(value: CellValue | undefined): string[] {
  if (typeof value !== 'string') return [];
  return [...new Set(value.split('|').filter((id) => id !== ''))];
}

/** A config's document hash: the long one, else the short one, else none (the empty text). */
export function configHash(config: NoteRow): string {
  return textOf(config.ZMD5LONG) || textOf(config.ZMD5);
}

/** "Folder/My Book (2).PDF" and "My book" both give "mybook". */
export function normaliseSourceTitle(title: string): string {
  return title
    .normalize('NFKC')
    .replace(/^.*\//s, '')
    .replace(/\.(pdf|epub)$/i, '')
    .replace(/\s*\(\d+\)$/, '')
    .replace(/[^\p{L}\p{N}]/gu, '')
    .toLowerCase();
}

/** Collapsed unless null, 0 or the empty text. */
export function isCollapsed(value: CellValue | undefined): boolean {
  if (typeof value === 'number') return value !== 0;
  if (typeof value === 'string') return value !== '';
  return false;
}

/** A whole number read from a number or a numeric text; NaN when none. */
export function numberOf(value: CellValue | undefined): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim() !== '') return Number(value);
  return Number.NaN;
}
