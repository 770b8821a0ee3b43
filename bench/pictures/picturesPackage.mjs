// The book package both engines import for the benchmark: a real PDF whose
// map holds five cards under its root, the first of them with the case's
// pictures, and the case's cover.
import { createHash, randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';

const pdf = readFileSync('/usr/share/doc/texlive-doc/latex/base/ltnews18.pdf');
const photo = readFileSync('/usr/share/doc/texlive-doc/generic/latex-notes-zh-cn/src/dscf4684.jpg');
export const dataUrl = (type, bytes) => `data:${type};base64,${bytes.toString('base64')}`;
/** A photograph of a few hundred kilobytes that every engine decodes: the cover of the cases without a cover of their own. */
export const photoUrl = dataUrl('image/jpeg', photo);
export const packageTitle = 'Pictures';
/** The map's cards besides its root. */
export const packageCards = 5;

/** The package's bytes: `cover` (a data URL or undefined) and the first cards' `pictures`. */
export function picturesPackage({ cover, pictures }) {
  const bookId = randomUUID();
  const rootId = randomUUID();
  const now = Date.now();
  const card = (id, parentId, order, title, extra = {}) => ({ id, bookId, parentId, order, title, createdAt: now, updatedAt: now, ...extra });
  const titles = ['First card', 'Second card', 'Third card', 'Fourth card', 'Fifth card'];
  const nodes = [
    card(rootId, null, 0, packageTitle),
    ...titles.map((title, order) => card(randomUUID(), rootId, order, title, pictures[order] ? { image: pictures[order] } : {})),
  ];
  const book = {
    title: packageTitle, filename: 'pictures.pdf', format: 'pdf', cover,
    sha256: createHash('sha256').update(pdf).digest('hex'), size: pdf.length, createdAt: now, updatedAt: now,
  };
  return Buffer.from(JSON.stringify({ format: 'tervalon-book', version: 1, book, documentBase64: pdf.toString('base64'), nodes }));
}
