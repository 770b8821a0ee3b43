// The members a book package may bring into the library. A package is
// outside input: only what a `Book` and a `MapNode` define is taken, each of
// its own type. A stray `filePath` would name another file of the library for
// a later deletion, and a card member of the wrong type would break the map
// here and on every device it synchronises to.
import { isImageUrl } from '../core/imageUrl';
import type { HighlightStyle, Locator, MapNode } from '../store/types';

/** A plain JSON object, as `JSON.parse` gives one. */
export type PackageObject = Record<string, unknown>;

export function isPackageObject(value: unknown): value is PackageObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const isText = (value: unknown): value is string => typeof value === 'string';
const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const isFlag = (value: unknown): value is boolean => typeof value === 'boolean';
const isTextList = (value: unknown): value is string[] => Array.isArray(value) && value.every(isText);

const highlightStyles: readonly HighlightStyle[] = ['fill', 'fill-underline', 'underline'];
const isHighlightStyle = (value: unknown): value is HighlightStyle =>
  highlightStyles.includes(value as HighlightStyle);

function isRect(value: unknown): boolean {
  return isPackageObject(value) && isNumber(value.x) && isNumber(value.y) && isNumber(value.width) && isNumber(value.height);
}

function isEpubLayout(value: unknown): boolean {
  if (!isPackageObject(value)) return false;
  return ['width', 'height', 'fontSize'].every((key) => value[key] === undefined || isNumber(value[key]));
}

function readLocator(value: unknown): Locator | undefined {
  if (!isPackageObject(value)) return undefined;
  if (value.kind === 'pdf') {
    if (!isNumber(value.page) || !Array.isArray(value.rects) || !value.rects.every(isRect)) return undefined;
    return {
      kind: 'pdf',
      page: value.page,
      rects: value.rects.map((rect: PackageObject) => ({
        x: rect.x as number,
        y: rect.y as number,
        width: rect.width as number,
        height: rect.height as number,
      })),
    };
  }
  if (value.kind === 'epub') {
    if (!isText(value.cfi)) return undefined;
    if (value.rect !== undefined && !isRect(value.rect)) return undefined;
    if (value.layout !== undefined && !isEpubLayout(value.layout)) return undefined;
    const rect = value.rect as PackageObject | undefined;
    const layout = value.layout as PackageObject | undefined;
    return {
      kind: 'epub',
      cfi: value.cfi,
      ...(rect ? { rect: { x: rect.x as number, y: rect.y as number, width: rect.width as number, height: rect.height as number } } : {}),
      ...(layout ? { layout: pick(layout, ['width', 'height', 'fontSize']) } : {}),
    };
  }
  return undefined;
}

function pick(source: PackageObject, keys: readonly string[]): PackageObject {
  const copy: PackageObject = {};
  for (const key of keys) if (source[key] !== undefined) copy[key] = source[key];
  return copy;
}

/** A member's reader: the value to keep, `absent`, or `invalid` when the member has the wrong type. */
type MemberReader = (value: unknown) => unknown;
const invalid = Symbol('invalid');
const absent = Symbol('absent');
const when =
  <T>(test: (value: unknown) => value is T): MemberReader =>
  (value) =>
    test(value) ? value : invalid;

/**
 * Copies the listed members that are present. A member given as null counts
 * as absent; one of another type makes the whole object invalid (null).
 */
function readMembers(source: PackageObject, readers: Readonly<Record<string, MemberReader>>): PackageObject | null {
  const taken: PackageObject = {};
  for (const [key, read] of Object.entries(readers)) {
    if (!Object.hasOwn(source, key) || source[key] === null || source[key] === undefined) continue;
    const value = read(source[key]);
    if (value === invalid) return null;
    if (value !== absent) taken[key] = value;
  }
  return taken;
}

// An empty text is how some books say they have no picture.
const imageReader: MemberReader = (value) => (value === '' ? absent : isImageUrl(value) ? value : invalid);

const progressReader: MemberReader = (value) => (isNumber(value) && value >= 0 && value <= 1 ? value : invalid);

/** The book members a package brings besides its title, file name and format. */
const bookReaders: Readonly<Record<string, MemberReader>> = {
  cover: imageReader,
  sha256: when(isText),
  position: when(isText),
  progress: progressReader,
};

/** The optional book members of the package's `book`, or null when one has the wrong type. */
export function readBookMembers(book: PackageObject): PackageObject | null {
  return readMembers(book, bookReaders);
}

const nodeReaders: Readonly<Record<string, MemberReader>> = {
  order: when(isNumber),
  independent: when(isFlag),
  quote: when(isText),
  image: imageReader,
  locator: (value) => readLocator(value) ?? invalid,
  note: when(isText),
  color: when(isText),
  sourceColor: when(isText),
  sourceStyle: when(isText),
  highlightStyle: when(isHighlightStyle),
  tags: (value) => (isTextList(value) ? [...value] : invalid),
  links: (value) => (isTextList(value) ? [...value] : invalid),
  collapsed: when(isFlag),
  createdAt: when(isNumber),
  updatedAt: when(isNumber),
};

/** The members of a package's card that the import keeps, before it gives them new ids. */
export type PackageNodeMembers = Partial<Omit<MapNode, 'id' | 'bookId' | 'parentId' | 'title' | 'position'>>;

/** The optional members of one card, or null when one has the wrong type. */
export function readNodeMembers(node: PackageObject): PackageNodeMembers | null {
  return readMembers(node, nodeReaders) as PackageNodeMembers | null;
}
