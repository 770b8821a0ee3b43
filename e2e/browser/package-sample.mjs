// What the book package tests of the browser build and of the host share: a
// text excerpt and an image excerpt for an imported book, handed to the map as
// a reader hands them, the comparison of a map with its restored copy, and a
// package whose map is stored in several batches.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { largeMap } from './canvas-sample.mjs';
import { addExcerptBeside } from './map-sample.mjs';

// A photograph shipped by a Debian package (see .ci/debian-packages).
const photo = '/usr/share/doc/texlive-doc/generic/latex-notes-zh-cn/src/dscf4684.jpg';
export const photoWidth = 410;

/** A text excerpt and an image excerpt, as the PDF reader hands them to the map. */
export function excerptDrafts() {
  return [
    {
      quote: 'LaTeX for authors',
      locator: { kind: 'pdf', page: 1, rects: [{ x: 0.2, y: 0.12, width: 0.6, height: 0.04 }] },
      color: 'green',
      highlightStyle: 'underline',
    },
    {
      quote: '',
      image: `data:image/jpeg;base64,${readFileSync(photo).toString('base64')}`,
      title: 'The title block',
      locator: { kind: 'pdf', page: 1, rects: [{ x: 0.15, y: 0.08, width: 0.7, height: 0.2 }] },
      color: 'blue',
    },
  ];
}

/**
 * Gives the book both excerpts under its main root, titled `rootTitle`, through
 * `run` (which runs a page function with the map modules bundled), and
 * resolves with the stored cards.
 */
export async function addBothExcerpts(run, bookId, rootTitle) {
  for (const draft of excerptDrafts()) await run(addExcerptBeside, { bookId, title: rootTitle, draft });
  return run((id) => window.tervalonMap.listNodes(id), bookId);
}

/** The card's members that a package carries over, with ids turned into titles. */
function comparable(nodes) {
  const titleOf = new Map(nodes.map((node) => [node.id, node.title]));
  return nodes
    .map(({ id: _id, bookId: _bookId, updatedAt: _updatedAt, position: _position, parentId, links, ...rest }) => ({
      ...rest,
      parent: parentId === null ? null : titleOf.get(parentId),
      ...(links ? { links: links.map((link) => titleOf.get(link)) } : {}),
    }))
    .sort((a, b) => a.title.localeCompare(b.title));
}

/** The restored map equals the original in all but its identities, which are all new. */
export function assertSameMap(original, restored, restoredBookId) {
  assert.deepEqual(comparable(restored), comparable(original));
  const oldIds = new Set(original.map((node) => node.id));
  assert.ok(restored.every((node) => !oldIds.has(node.id) && node.bookId === restoredBookId));
  const image = restored.find((node) => node.image);
  assert.match(image.image, /^data:image\/jpeg;base64,/);
  assert.ok(restored.some((node) => node.quote === 'LaTeX for authors'));
}

// A small PDF of a Debian package, that no other test imports.
const smallPdf = '/usr/share/doc/texlive-doc/latex/base/ltnews18.pdf';

/**
 * A package of a small PDF with the map benchmark's map of `cards` cards:
 * large enough that its import stores it in several batches.
 */
export function largePackage(cards) {
  const document = readFileSync(smallPdf);
  const bookId = '00000000-0000-4000-8000-0000000000d1';
  const book = {
    title: 'Rivers and Their Towns',
    filename: 'rivers.pdf',
    format: 'pdf',
    sha256: createHash('sha256').update(document).digest('hex'),
    size: document.length,
    createdAt: 1_700_000_000_000,
    updatedAt: 1_700_000_000_000,
  };
  const { nodes } = largeMap(cards, bookId);
  return Buffer.from(JSON.stringify({ format: 'tervalon-book', version: 1, book, documentBase64: document.toString('base64'), nodes }));
}
