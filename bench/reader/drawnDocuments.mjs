// The documents drawEveryPage.mjs draws, made once into a folder (set-up, not
// measured):
//  - the end-to-end suite's own PDFs that open without a password, as
//    e2e/prepare.mjs leaves them in build/e2e/documents;
//  - pages 1-100 of Debian's TikZ and PGF manual (pgfmanual.pdf, 1,321 pages
//    of drawings), cut by qpdf;
//  - scanned pages: one A4 page each, holding one picture made from a
//    photograph of Debian's mate-backgrounds the way a scanner gives it
//    (turned to the page, resized to the scan's resolution): JPEG 2000 at
//    200, 300 and 600 dpi (OpenJPEG), fax-coded bilevel (CCITT G4, dithered
//    by ImageMagick) at 300 and 600 dpi, a 600 dpi colour picture with a
//    scanner's noise in one Flate stream of about 60 MB, and an 80-megapixel
//    JPEG (10,000 × 8,000, scaled by Netpbm) past the reader's pixel bound; img2pdf puts each
//    coded picture on its page as it is. Beside them one page of 200,000
//    vector paths, written here.
//
//   node bench/reader/drawnDocuments.mjs FOLDER   (prints the list as JSON)
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';
import { writePdfObjects } from '../../e2e/fixtures/scanned-pdf.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const suiteFolder = path.join(here, '../../build/e2e/documents');
const manual = '/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf';
const photos = '/usr/share/backgrounds/mate/nature';

// A4 in points, and in pixels at a scan's resolution.
const a4 = { width: 595.276, height: 841.89 };
const a4At = (dpi) => ({ width: Math.round((210 / 25.4) * dpi), height: Math.round((297 / 25.4) * dpi) });

const run = (tool, args, options = {}) => execFileSync(tool, args, { stdio: ['ignore', 'pipe', 'inherit'], maxBuffer: 512 * 2 ** 20, ...options });

/** The photograph turned upright onto the page and resized to fill `size`, as ImageMagick options. */
const onPage = (photo, { width, height }) => [path.join(photos, photo), '-rotate', '90', '-resize', `${width}x${height}!`];

/** One A4 page holding `picture` as it is coded (img2pdf copies JPEG, JPEG 2000 and G4 data unchanged). */
function pageOf(picture, out, landscape = false) {
  run('img2pdf', ['--pagesize', landscape ? 'A4^T' : 'A4', '--fit', 'into', '-o', out, picture]);
}

function jpeg2000Page(work, out, photo, dpi) {
  const size = a4At(dpi);
  const pixels = path.join(work, `${dpi}.ppm`);
  run('convert', [...onPage(photo, size), pixels]);
  const coded = path.join(work, `${dpi}.jp2`);
  // Lossy at 1:20, about what a scanner's JPEG 2000 setting gives.
  run('opj_compress', ['-i', pixels, '-o', coded, '-r', '20'], { stdio: 'ignore' });
  pageOf(coded, out);
}

function faxPage(work, out, photo, dpi) {
  const coded = path.join(work, `g4-${dpi}.tif`);
  run('convert', [...onPage(photo, a4At(dpi)), '-colorspace', 'Gray', '-dither', 'FloydSteinberg', '-monochrome', '-density', String(dpi), '-compress', 'Group4', coded]);
  pageOf(coded, out);
}

/** A PDF of one A4 page: `content` its content stream, `picture` (optional) its one image's dictionary and bytes. */
function writeOnePage(out, { content, picture }) {
  writePdfObjects(out, (object) => {
    const resources = picture ? '/Resources << /XObject << /Im0 5 0 R >> >>' : '/Resources << >>';
    object(1, '<< /Type /Catalog /Pages 2 0 R >>');
    object(2, '<< /Type /Pages /Count 1 /Kids [3 0 R] >>');
    object(3, `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${a4.width} ${a4.height}] ${resources} /Contents 4 0 R >>`);
    object(4, `<< /Length ${content.length} /Filter /FlateDecode >>`, content);
    if (picture) object(5, `${picture.dictionary} /Length ${picture.bytes.length} >>`, picture.bytes);
  });
}

/** A 600 dpi colour scan in one Flate stream: the photograph with a scanner's noise, which keeps it near 60 MB. */
function flatePage(out, photo) {
  const size = a4At(600);
  const rgb = run('convert', [...onPage(photo, size), '-attenuate', '0.015', '+noise', 'Gaussian', '-depth', '8', 'rgb:-']);
  const bytes = deflateSync(rgb, { level: 6 });
  writeOnePage(out, {
    content: deflateSync(`q ${a4.width} 0 0 ${a4.height} 0 0 cm /Im0 Do Q`),
    picture: {
      dictionary: `<< /Type /XObject /Subtype /Image /Width ${size.width} /Height ${size.height} /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode`,
      bytes,
    },
  });
  return bytes.length;
}

/** 200,000 small filled and stroked shapes in a grid over the page, in colours that vary; written, not taken from a document. */
function vectorPage(out) {
  const paths = 200_000;
  const columns = 400;
  const rows = paths / columns;
  const cell = { width: (a4.width - 40) / columns, height: (a4.height - 40) / rows };
  const parts = ['0.1 w'];
  for (let n = 0; n < paths; n += 1) {
    const x = 20 + (n % columns) * cell.width;
    const y = 20 + Math.floor(n / columns) * cell.height;
    const shade = ((n * 37) % 100) / 100;
    // A triangle, alternately filled and stroked, each its own path.
    parts.push(
      `${shade.toFixed(2)} ${(1 - shade).toFixed(2)} 0.5 rg ${x.toFixed(2)} ${y.toFixed(2)} m ${(x + cell.width).toFixed(2)} ${y.toFixed(2)} l ` +
        `${(x + cell.width / 2).toFixed(2)} ${(y + cell.height).toFixed(2)} l h ${n % 2 === 0 ? 'f' : 'S'}`,
    );
  }
  writeOnePage(out, { content: deflateSync(parts.join('\n')) });
}

/** The scanned pages and what each is, in the order drawn. */
const scans = [
  { file: 'jpeg2000-200dpi.pdf', what: 'JPEG 2000, 200 dpi (1654 × 2339)', make: (work, out) => jpeg2000Page(work, out, 'Aqua.jpg', 200) },
  { file: 'jpeg2000-300dpi.pdf', what: 'JPEG 2000, 300 dpi (2480 × 3508)', make: (work, out) => jpeg2000Page(work, out, 'Garden.jpg', 300) },
  { file: 'jpeg2000-600dpi.pdf', what: 'JPEG 2000, 600 dpi (4961 × 7016)', make: (work, out) => jpeg2000Page(work, out, 'Wood.jpg', 600) },
  { file: 'ccitt-g4-300dpi.pdf', what: 'CCITT G4, 300 dpi (2480 × 3508)', make: (work, out) => faxPage(work, out, 'Storm.jpg', 300) },
  { file: 'ccitt-g4-600dpi.pdf', what: 'CCITT G4, 600 dpi (4961 × 7016)', make: (work, out) => faxPage(work, out, 'TwoWings.jpg', 600) },
  { file: 'flate-60mb.pdf', what: 'one Flate picture, 600 dpi colour', make: (work, out) => flatePage(out, 'LadyBird.jpg') },
  { file: 'vector-200k.pdf', what: '200,000 vector paths', make: (work, out) => vectorPage(out) },
  {
    file: 'scan-80mp.pdf',
    what: '80-megapixel JPEG (10000 × 8000)',
    make: (work, out) => {
      const picture = path.join(work, '80mp.jpg');
      // Netpbm's tools go row by row; ImageMagick's pixel bound here sends a picture this large to disk.
      run('bash', ['-c', 'jpegtopnm "$1" | pamscale -width 10000 -height 8000 | pnmtojpeg -quality 85 > "$2"', 'scale', path.join(photos, 'YellowFlower.jpg'), picture], { stdio: ['ignore', 'ignore', 'ignore'] });
      pageOf(picture, out, true);
    },
  },
];

// The suite's PDFs that open as they are (the others need a password typed, or do not open).
const suitePdfs = ['usrguide.pdf', 'source2e.pdf', 'ctex.pdf', 'ctex-without-fonts.pdf', 'owner-only-aes256.pdf'];

/** Makes what is missing in `folder`; gives the groups of documents: { group, title, file, pages, what? }. */
export function drawnDocuments(folder) {
  mkdirSync(folder, { recursive: true });
  // Made again whenever this script changes.
  const version = createHash('sha256').update(readFileSync(fileURLToPath(import.meta.url))).digest('hex').slice(0, 16);
  const stamp = path.join(folder, 'version');
  if (!existsSync(stamp) || readFileSync(stamp, 'utf8') !== version) {
    const work = path.join(folder, 'work');
    rmSync(work, { recursive: true, force: true });
    mkdirSync(work);
    run('qpdf', ['--empty', '--pages', manual, '1-100', '--', path.join(folder, 'pgfmanual-1-100.pdf')]);
    for (const scan of scans) scan.make(work, path.join(folder, scan.file));
    rmSync(work, { recursive: true, force: true });
    writeFileSync(stamp, version);
  }
  const pages = (file) => Number(run('qpdf', ['--show-npages', file]).toString().trim());
  const documents = [];
  for (const name of suitePdfs) {
    const file = path.join(suiteFolder, name);
    if (!existsSync(file)) throw new Error(`missing ${file}: run make e2e-prepare first`);
    documents.push({ group: 'suite PDFs', title: name, file, pages: pages(file) });
  }
  const cut = path.join(folder, 'pgfmanual-1-100.pdf');
  documents.push({ group: 'pgfmanual.pdf 1-100', title: 'pgfmanual.pdf 1-100', file: cut, pages: pages(cut) });
  for (const scan of scans) {
    const file = path.join(folder, scan.file);
    documents.push({ group: 'scanned pages', title: scan.file, file, pages: 1, what: scan.what });
  }
  return documents;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const documents = drawnDocuments(process.argv[2]);
  for (const { file, what } of documents.filter((document) => document.what)) {
    console.log(`${path.basename(file)}: ${what}, ${(readFileSync(file).length / 2 ** 20).toFixed(1)} MiB`);
  }
}
