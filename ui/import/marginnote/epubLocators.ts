// Where an EPUB note lies: its passage found once in its section, else the
// element its start position names, as a CFI of the EPUB engine.
import type { BookWithNodes } from './importTypes';
import { numberOf, textOf, type NoteRow } from './noteFields';

interface SectionDocument {
  documentElement: Element;
  getElementById(id: string): Element | null;
}

interface LoadedSection {
  document: SectionDocument;
  find(query: string): { cfi: string }[];
  cfiFromElement(element: Element): string;
}

// A step of the path: letters (and digits after the first, as in h2), an optional 1-based index.
const pathStep = /^([a-z][a-z0-9]*)(?:\[(\d+)\])?$/i;

/** The element of "#id" or "/html/body/div[2]/p[3]"; null when there is none. */
export function elementOfPosition(document: SectionDocument, position: string): Element | null {
  if (position.startsWith('#')) return document.getElementById(position.slice(1));
  if (!position.startsWith('/html/')) return null;
  let element: Element | null = document.documentElement;
  for (const step of position.split('/').slice(2)) {
    if (step === '') continue;
    const parts = pathStep.exec(step);
    if (!parts) return null;
    const index = parts[2] === undefined ? 1 : Number(parts[2]);
    const name = parts[1]!.toLowerCase();
    const matching: Element[] = [...element.children].filter((child) => child.localName.toLowerCase() === name);
    element = matching[index - 1] ?? null;
    if (!element) return null;
  }
  return element;
}

function locatorCfi(section: LoadedSection, row: NoteRow): string | undefined {
  const text = textOf(row.ZHIGHLIGHT_TEXT).trim();
  if (text !== '') {
    const found = section.find(text);
    if (found.length === 1) return found[0]!.cfi;
  }
  const position = textOf(row.ZSTARTPOS).split('|')[0]!;
  const element = elementOfPosition(section.document, position);
  return element ? section.cfiFromElement(element) : undefined;
}

/** Row k belongs to node k + 1 (node 0 is the main root). */
export async function attachEpubLocators(converted: BookWithNodes, rows: readonly NoteRow[]): Promise<void> {
  const { Book } = await import('epubjs');
  const epub = new Book({ replacements: 'none' });
  try {
    await epub.open(converted.book.bytes.slice(0));
    await epub.opened;
    const load = epub.load.bind(epub);
    for (const [k, row] of rows.entries()) {
      const node = converted.nodes[k + 1];
      const position = numberOf(row.ZSTARTPAGE);
      if (!node || !Number.isInteger(position) || position < 1) continue;
      const item = epub.spine.get(position - 1);
      if (!item) continue;
      await item.load(load);
      const cfi = locatorCfi(item as unknown as LoadedSection, row);
      if (cfi !== undefined) node.locator = { kind: 'epub', cfi };
    }
  } finally {
    epub.destroy();
  }
}
