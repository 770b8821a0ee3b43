// The 500 MB EPUB of the store's memory benchmarks, made here: three short
// chapters and ten pictures that the last chapter shows, all stored. Only
// the first chapter's words are looked for; the pictures' bytes are random.
import { closeSync, openSync, statSync, writeSync } from 'node:fs';
import { randomFillSync } from 'node:crypto';
import { crc32 } from 'node:zlib';

export const bigEpubTitle = 'Atlas of large plates';
export const bigEpubFirstWords = 'The first chapter of the atlas';
export const bigEpubPictures = 10;
const MiB = 1024 * 1024;

/** Writes a ZIP entry by entry, stored, each entry's bytes given in pieces; sizes under 4 GiB. */
function zipWriter(file) {
  const fd = openSync(file, 'w');
  const central = [];
  let at = 0;
  const write = (bytes) => {
    at += writeSync(fd, bytes);
  };
  const fields = (crc, size, name) => {
    const head = Buffer.alloc(26);
    head.writeUInt16LE(20, 0); // version needed
    head.writeUInt16LE(0x0800, 2); // names in UTF-8
    head.writeUInt16LE(0, 4); // stored
    head.writeUInt32LE(0, 6); // time and date
    head.writeUInt32LE(crc >>> 0, 10);
    head.writeUInt32LE(size, 14);
    head.writeUInt32LE(size, 18);
    head.writeUInt16LE(name.length, 22);
    head.writeUInt16LE(0, 24);
    return head;
  };
  return {
    /** `pieces()` gives the entry's bytes in order, twice: once for the checksum, once to write. */
    add(entryName, pieces) {
      const name = Buffer.from(entryName);
      let crc = 0;
      let size = 0;
      for (const piece of pieces()) {
        crc = crc32(piece, crc);
        size += piece.length;
      }
      const offset = at;
      const signature = Buffer.alloc(4);
      signature.writeUInt32LE(0x04034b50);
      write(Buffer.concat([signature, fields(crc, size, name), name]));
      for (const piece of pieces()) write(piece);
      central.push({ name, crc, size, offset });
    },
    close() {
      const start = at;
      for (const entry of central) {
        const head = Buffer.alloc(46);
        head.writeUInt32LE(0x02014b50, 0);
        head.writeUInt16LE(20, 4); // made by
        fields(entry.crc, entry.size, entry.name).copy(head, 6);
        // comment length, disk, attributes: zero
        head.writeUInt32LE(entry.offset, 42);
        write(Buffer.concat([head, entry.name]));
      }
      const end = Buffer.alloc(22);
      end.writeUInt32LE(0x06054b50, 0);
      end.writeUInt16LE(central.length, 8);
      end.writeUInt16LE(central.length, 10);
      end.writeUInt32LE(at - start, 12);
      end.writeUInt32LE(start, 16);
      write(end);
      closeSync(fd);
    },
  };
}

/** Writes the book to `file` with pictures of `pictureBytes` each; gives its size. */
export function writeBigEpub(file, pictureBytes) {
  const zip = zipWriter(file);
  const once = (text) => () => [Buffer.from(text)];
  const chapter = (n, body) => `<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml" xml:lang="en"><head><title>Chapter ${n}</title></head>
<body><h1>Chapter ${n}</h1>${body}</body></html>`;
  const plates = Array.from({ length: bigEpubPictures }, (_, i) => `plates/plate-${i + 1}.jpg`);
  zip.add('mimetype', once('application/epub+zip'));
  zip.add('META-INF/container.xml', once(`<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
<rootfiles><rootfile full-path="EPUB/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>`));
  zip.add('EPUB/content.opf', once(`<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">large-plates</dc:identifier>
<dc:title>${bigEpubTitle}</dc:title><dc:language>en</dc:language><meta property="dcterms:modified">2026-01-01T00:00:00Z</meta></metadata>
<manifest>
<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>
${[1, 2, 3].map((n) => `<item id="c${n}" href="text/chapter-${n}.xhtml" media-type="application/xhtml+xml"/>`).join('\n')}
${plates.map((plate, i) => `<item id="p${i + 1}" href="${plate}" media-type="image/jpeg"/>`).join('\n')}
</manifest>
<spine><itemref idref="c1"/><itemref idref="c2"/><itemref idref="c3"/></spine></package>`));
  zip.add('EPUB/nav.xhtml', once(`<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><head><title>Contents</title></head>
<body><nav epub:type="toc"><ol>${[1, 2, 3].map((n) => `<li><a href="text/chapter-${n}.xhtml">Chapter ${n}</a></li>`).join('')}</ol></nav></body></html>`));
  const paragraph = '<p>A plate of the atlas is described here at length, as a reader would find it in a printed book.</p>';
  zip.add('EPUB/text/chapter-1.xhtml', once(chapter(1, `<p>${bigEpubFirstWords}.</p>${paragraph.repeat(30)}`)));
  zip.add('EPUB/text/chapter-2.xhtml', once(chapter(2, paragraph.repeat(60))));
  zip.add('EPUB/text/chapter-3.xhtml', once(chapter(3, plates.map((plate) => `<p><img src="../${plate}" alt="plate"/></p>`).join(''))));
  // Each picture: a JPEG's start, then the same random mebibyte over and over (what matters is its size).
  const block = randomFillSync(Buffer.alloc(MiB));
  plates.forEach((plate, i) => {
    const head = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0, 16, 0x4a, 0x46, 0x49, 0x46, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, i]);
    zip.add(`EPUB/${plate}`, function* pieces() {
      yield head;
      for (let left = pictureBytes - head.length; left > 0; left -= block.length) yield left >= block.length ? block : block.subarray(0, left);
    });
  });
  zip.close();
  return statSync(file).size;
}
