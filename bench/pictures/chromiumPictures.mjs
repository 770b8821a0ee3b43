// What Chromium's page process holds while the browser build shows the
// pictures of a book package: the package's cover in the library and its
// cards' pictures on the map. Each case runs in a Chromium of its own, from
// the empty library: the package is picked in the file input, the book opens
// with its map, every picture on the map is drawn (or its placeholder shown),
// and the library shows the book's card with its cover. The figures are the
// page process's resident memory before the pick and its high-water mark
// (VmHWM) at the end, which no sample can miss.
//
//   node bench/pictures/chromiumPictures.mjs
import { createHash, randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { hugePng, lyingJpeg } from '../../e2e/fixtures/huge-pictures.mjs';
import { chromiumRenderers, peakResident, residentNow } from '../../e2e/fixtures/process-memory.mjs';
import { launchWithPage, noticeShows, openEmptyLibrary, pickFile, returnHome } from '../../e2e/browser/library-page.mjs';
import { serveFolder } from '../../e2e/browser/static-server.mjs';

const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const pdf = readFileSync('/usr/share/doc/texlive-doc/latex/base/ltnews18.pdf');
const photo = readFileSync('/usr/share/doc/texlive-doc/generic/latex-notes-zh-cn/src/dscf4684.jpg');
const url = (type, bytes) => `data:${type};base64,${bytes.toString('base64')}`;
const photoUrl = url('image/jpeg', photo);
const lying = url('image/jpeg', lyingJpeg());

const cases = [
  { what: 'a map of five cards without pictures (baseline)', cover: photoUrl, pictures: [] },
  { what: 'the lying JPEG (16,000² behind a 16 × 16 decoy) as the cover and three card pictures', cover: lying, pictures: [lying, lying, lying] },
  {
    what: 'five PNGs of 8,192 × 8,192 pixels on one map',
    cover: photoUrl,
    pictures: [[8192, 8192], [8192, 8191], [8191, 8192], [8190, 8192], [8192, 8190]].map(([w, h]) => url('image/png', hugePng(w, h))),
  },
];

function packageOf({ cover, pictures }) {
  const bookId = randomUUID();
  const rootId = randomUUID();
  const now = Date.now();
  const card = (id, parentId, order, title, extra = {}) => ({ id, bookId, parentId, order, title, createdAt: now, updatedAt: now, ...extra });
  const titles = ['First card', 'Second card', 'Third card', 'Fourth card', 'Fifth card'];
  const nodes = [
    card(rootId, null, 0, 'Pictures'),
    ...titles.map((title, order) => card(randomUUID(), rootId, order, title, pictures[order] ? { image: pictures[order] } : {})),
  ];
  const book = {
    title: 'Pictures', filename: 'pictures.pdf', format: 'pdf', cover,
    sha256: createHash('sha256').update(pdf).digest('hex'), size: pdf.length, createdAt: now, updatedAt: now,
  };
  return Buffer.from(JSON.stringify({ format: 'tervalon-book', version: 1, book, documentBase64: pdf.toString('base64'), nodes }));
}

/** Runs in the page: every picture shown has loaded or failed, and no card waits for its picture's copy. */
const settled = () =>
  [...document.images].every((image) => image.complete) && document.querySelectorAll('.canvas-card-image-pending').length === 0;

async function until(page, what, check, ms = 120_000) {
  const end = Date.now() + ms;
  while (!(await page.evaluate(check))) {
    if (Date.now() > end) throw new Error(`${what} did not happen within ${ms} ms`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

const mebibytes = (bytes) => `${(bytes / 2 ** 20).toFixed(0)} MiB`;
const site = await serveFolder(dist);
try {
  for (const shape of cases) {
    const { browser, page } = await launchWithPage({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
    try {
      await openEmptyLibrary(page, site.origin);
      // The page's process is the largest of Chromium's renderers.
      const before = Math.max(...chromiumRenderers().map((pid) => residentNow([pid])));
      await pickFile(page, 'Pictures.tervalon', packageOf(shape));
      await noticeShows(page, 'The book and reading work have been restored.', 120_000);
      await until(page, 'the map with its cards', () => document.querySelectorAll('.react-flow__node').length >= 6);
      await until(page, 'the pictures of the map', settled);
      const onMap = await page.evaluate(() => ({
        images: document.querySelectorAll('.react-flow__node img').length,
        placeholders: document.querySelectorAll('.react-flow__node .canvas-card-image-withheld').length,
      }));
      await returnHome(page);
      await until(page, 'the cover', settled);
      const covers = await page.evaluate(() => document.querySelectorAll('.book-card img').length);
      // Decoding follows the drawing: a last look a little later.
      await new Promise((resolve) => setTimeout(resolve, 2000));
      const peak = peakResident(chromiumRenderers());
      console.log(
        `${shape.what}: before ${mebibytes(before)}, peak ${mebibytes(peak)}, growth ${mebibytes(peak - before)} ` +
          `(map: ${onMap.images} images, ${onMap.placeholders} placeholders; library: ${covers} cover image)`,
      );
    } finally {
      await browser.close();
    }
  }
} finally {
  await site.close();
}
