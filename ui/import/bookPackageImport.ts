// Reading a book package: its checks, in order, each failing with its own
// message, then the book and its cards under new identities.
import { translate } from '../l10n';
import type { Book, MapNode } from '../store/types';
import type { BookWithNodes } from './bookWithNodes';
import { isPackageObject, readBookMembers, readNodeMembers, type PackageObject } from './bookPackageMembers';
import { mapBeyondBounds, MapBoundError, maxCardsInMap } from '../store/mapBounds';
import { deepestChain, maxPackageBytes, packageTooLarge } from './bookPackageLimits';
import { sniffDocumentKind } from '../core/documentKinds';
import { sha256Hex } from '../core/sha256';
import { base64ToBytes } from './encodings';

function failure(key: string): Error {
  return new Error(translate(key));
}

/** The package's own card, once its members passed their checks. */
interface PackageNode {
  id: string;
  parentId: string | null;
  title: string;
  members: NonNullable<ReturnType<typeof readNodeMembers>>;
}

function parsePackage(bytes: ArrayBuffer): unknown {
  let text: string;
  try {
    // A leading byte-order mark is skipped; malformed sequences become U+FFFD.
    text = new TextDecoder('utf-8').decode(bytes);
  } catch {
    // Decoding fails only on a text longer than the engine holds in one
    // string (half the byte limit in Chromium).
    throw packageTooLarge();
  }
  try {
    return JSON.parse(text);
  } catch {
    throw failure('app.309491b964bc');
  }
}

interface PackageFrame {
  book: PackageObject;
  nodes: unknown[];
  documentBase64: string;
}

function readFrame(value: unknown): PackageFrame {
  if (
    !isPackageObject(value) ||
    value.format !== 'tervalon-book' ||
    value.version !== 1 ||
    !value.book ||
    !Array.isArray(value.nodes) ||
    typeof value.documentBase64 !== 'string'
  ) {
    throw failure('app.0c99c8de4c55');
  }
  // Refused before a card is read; the book's own card comes on top of the rest.
  if (value.nodes.length > maxCardsInMap) throw new MapBoundError('cards');
  // A book that is no object has no title: the metadata check refuses it.
  return { book: isPackageObject(value.book) ? value.book : {}, nodes: value.nodes, documentBase64: value.documentBase64 };
}

function readNode(value: unknown): PackageNode {
  if (!isPackageObject(value)) throw failure('app.d56fef74300e');
  const { id, title, parentId } = value;
  if (typeof id !== 'string' || typeof title !== 'string' || (typeof parentId !== 'string' && parentId !== null)) {
    throw failure('app.d56fef74300e');
  }
  const members = readNodeMembers(value);
  if (!members) throw failure('app.d56fef74300e');
  return { id, parentId, title, members };
}

// "" is a root too, as the import turns it into null.
const parentOf = (node: PackageNode): string | null => (node.parentId === '' ? null : node.parentId);

function checkStructure(nodes: readonly PackageNode[]): Map<string, PackageNode> {
  const byId = new Map<string, PackageNode>();
  for (const node of nodes) {
    if (byId.has(node.id)) throw failure('app.16ef5f620102');
    byId.set(node.id, node);
  }
  const roots = nodes.filter((node) => parentOf(node) === null);
  const mainRoots = roots.filter((node) => node.members.independent !== true);
  const orphan = nodes.some((node) => {
    const parent = parentOf(node);
    return parent !== null && !byId.has(parent);
  });
  if (roots.length === 0 || mainRoots.length > 1 || orphan) throw failure('app.16ef5f620102');
  return byId;
}

function checkAncestry(nodes: readonly PackageNode[], byId: ReadonlyMap<string, PackageNode>): void {
  const depth = deepestChain(nodes, (node) => {
    const parent = parentOf(node);
    return parent === null ? undefined : byId.get(parent);
  });
  if (depth === null) throw failure('app.295801400005');
}

function renewNodes(nodes: readonly PackageNode[], bookId: string, now: number): MapNode[] {
  const newIds = new Map(nodes.map((node) => [node.id, crypto.randomUUID()]));
  return nodes.map((node, index) => {
    const { links, ...members } = node.members;
    const parent = parentOf(node);
    const renewed: MapNode = {
      order: index,
      createdAt: now,
      updatedAt: now,
      ...members,
      id: newIds.get(node.id)!,
      bookId,
      parentId: parent === null ? null : newIds.get(parent)!,
      title: node.title,
    };
    if (links) renewed.links = links.filter((link) => newIds.has(link)).map((link) => newIds.get(link)!);
    return renewed;
  });
}

/** A book package's bytes as a new book with its cards; fails with the message of the first check that fails. */
export async function importBookPackage(bytes: ArrayBuffer): Promise<BookWithNodes> {
  // Decoding and parsing hold the package several times over; a package past
  // the limit is refused before any of that.
  if (bytes.byteLength > maxPackageBytes) throw packageTooLarge();
  const frame = readFrame(parsePackage(bytes));

  const { title, filename, format } = frame.book;
  const bookMembers = readBookMembers(frame.book);
  if (typeof title !== 'string' || typeof filename !== 'string' || (format !== 'pdf' && format !== 'epub') || !bookMembers) {
    throw failure('app.4acceb147e17');
  }

  let document: ArrayBuffer;
  try {
    document = base64ToBytes(frame.documentBase64);
  } catch {
    throw failure('app.552579387615');
  }
  if (sniffDocumentKind(document) !== format) throw failure('app.93b958730668');
  const sha256 = typeof bookMembers.sha256 === 'string' ? bookMembers.sha256 : '';
  if (sha256 !== '' && sha256 !== (await sha256Hex(document))) throw failure('app.8f51bf156807');

  if (frame.nodes.length === 0) throw failure('app.d56fef74300e');
  const nodes = frame.nodes.map(readNode);
  const mapBound = mapBeyondBounds(frame.nodes);
  if (mapBound) throw new MapBoundError(mapBound);
  const byId = checkStructure(nodes);
  checkAncestry(nodes, byId);

  const now = Date.now();
  const bookId = crypto.randomUUID();
  const book: Book = {
    ...bookMembers,
    id: bookId,
    title,
    filename,
    format,
    sha256,
    bytes: document,
    size: document.byteLength,
    createdAt: now,
    updatedAt: now,
  };
  return { book, nodes: renewNodes(nodes, bookId, now) };
}
