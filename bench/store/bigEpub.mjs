// The host's memory while a book of about 500 MB (an EPUB made here: three
// short chapters and ten pictures of 50 MB that the last chapter shows, all
// stored) is added through the GTK open dialog until its first page shows,
// opened again from its card, and exported as a package through the save
// dialog. The host's and the web processes' resident memory (VmRSS) and
// high-water marks (VmHWM) are read every half second; for each step the
// figures are the most resident while it ran and the high-water mark at its
// end. Goal: the host's high-water mark under 1 GiB throughout. Also the web
// process with the library shown once the book is closed, against the empty
// library before it was added (goal: within 100 MiB).
//
//   node bigEpub.mjs WORK_FOLDER [PICTURE_MB]
import { closeSync, mkdirSync, openSync, readFileSync, statSync, writeSync } from 'node:fs';
import { randomFillSync } from 'node:crypto';
import path from 'node:path';
import { crc32 } from 'node:zlib';
import { shownWords } from '../../e2e/fixtures/epub-page.mjs';
import { hostWebProcesses } from '../../e2e/fixtures/process-memory.mjs';
import { makeFileChooser } from '../../e2e/host/file-chooser.mjs';
import { startHost } from '../../e2e/host/harness.mjs';

const [work, pictureArg] = process.argv.slice(2);
if (!work) throw new Error('usage: bigEpub.mjs WORK_FOLDER [PICTURE_MB]');
const pictureBytes = Number(pictureArg ?? 50) * 1000 * 1000;
const pictures = 10;
const title = 'Atlas of large plates';
const firstWords = 'The first chapter of the atlas';
const MiB = 1024 * 1024;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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

function writeBigEpub(file) {
  const zip = zipWriter(file);
  const once = (text) => () => [Buffer.from(text)];
  const chapter = (n, body) => `<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml" xml:lang="en"><head><title>Chapter ${n}</title></head>
<body><h1>Chapter ${n}</h1>${body}</body></html>`;
  const plates = Array.from({ length: pictures }, (_, i) => `plates/plate-${i + 1}.jpg`);
  zip.add('mimetype', once('application/epub+zip'));
  zip.add('META-INF/container.xml', once(`<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
<rootfiles><rootfile full-path="EPUB/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>`));
  zip.add('EPUB/content.opf', once(`<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">large-plates</dc:identifier>
<dc:title>${title}</dc:title><dc:language>en</dc:language><meta property="dcterms:modified">2026-01-01T00:00:00Z</meta></metadata>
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
  zip.add('EPUB/text/chapter-1.xhtml', once(chapter(1, `<p>${firstWords}.</p>${paragraph.repeat(30)}`)));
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

function memory(pid) {
  let status = '';
  try {
    status = readFileSync(`/proc/${pid}/status`, 'utf8');
  } catch {
    return { rss: 0, peak: 0 };
  }
  const kib = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] ?? 0);
  return { rss: kib('VmRSS') * 1024, peak: kib('VmHWM') * 1024 };
}

mkdirSync(work, { recursive: true });
const shelf = path.join(work, 'Documents');
const exports = path.join(work, 'Exports');
mkdirSync(shelf);
mkdirSync(exports);
const picked = path.join(shelf, 'Atlas.epub');
const size = writeBigEpub(picked);
const chooser = makeFileChooser(path.join(work, 'chooser'));
const host = await startHost({ env: chooser.env });
const mb = (bytes) => `${(bytes / MiB).toFixed(0)} MiB`;

/** Samples the host and its web processes every half second until stopped; the most resident of each and the high-water marks at the end. */
function sampling() {
  const most = { host: 0, web: 0 };
  const look = () => {
    most.host = Math.max(most.host, memory(hostPid).rss);
    most.web = Math.max(most.web, ...hostWebProcesses().map((pid) => memory(pid).rss), 0);
  };
  look();
  const timer = setInterval(look, 500);
  return () => {
    clearInterval(timer);
    look();
    const hostPeak = memory(hostPid).peak;
    if (hostPeak === 0) throw new Error(`the host ended: ${host.output.stderr().slice(-4000)}`);
    const web = hostWebProcesses().map((pid) => memory(pid).peak);
    return { ...most, hostPeak, webPeak: Math.max(0, ...web) };
  };
}

async function until(what, check, ms = 300_000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what} did not happen: ${await host.execute('return document.body.innerText;')}`);
    await sleep(250);
  }
}

/** Runs `step`, sampling meanwhile, and says what the processes held. */
async function measured(what, step) {
  const stop = sampling();
  const started = Date.now();
  const outcome = await step();
  const seen = stop();
  console.log(
    `${what} (${((Date.now() - started) / 1000).toFixed(1)} s${outcome ? `, ${outcome}` : ''}): host most resident ${mb(seen.host)}, ` +
      `high-water mark ${mb(seen.hostPeak)} (goal under 1024 MiB); web process most resident ${mb(seen.web)}, high-water mark ${mb(seen.webPeak)}`,
  );
}

const firstPageShows = (ms) =>
  until('the first page', async () => (await host.execute(`return (${shownWords})();`)).includes(firstWords), ms).catch(async (error) => {
    console.log(`the page shows: ${await host.execute(`return (${shownWords})();`)}`);
    throw error;
  });
const returnHome = async () => {
  await until('the Return home button', () =>
    host.execute(
      `const button = document.querySelector('.map-floating-toolbar button[aria-label="Return home"]');
       if (button) button.click();
       return !!button;`,
    ),
  );
  await until('the library', () => host.execute('return !!document.querySelector(".app-library");'));
};
const throughDialog = async (answer, open) => {
  chooser.answer(answer);
  const seen = chooser.reports().length;
  await open();
  return chooser.nextReport(seen, 900_000);
};

let hostPid;
try {
  await host.waitForPage();
  hostPid = host.processId();
  await until('the empty library', () => host.execute('return !!document.querySelector(".empty-library");'));
  console.log(`book: ${(size / 1e6).toFixed(0)} MB (${mb(size)}), ${pictures} pictures of ${(pictureBytes / 1e6).toFixed(0)} MB; load ${(await import('node:os')).loadavg()[0].toFixed(1)}`);
  const start = sampling()();
  console.log(`host at the empty library: resident ${mb(start.host)}, web process ${mb(start.web)}`);
  await host.watchNotices();

  await measured('added through the open dialog until its first page shows', async () => {
    const report = await throughDialog([`pick ${picked}`], () => host.press('.sidebar-nav button[aria-label="Add book"]'));
    if (report.outcome !== 'picked') throw new Error(`the open dialog: ${JSON.stringify(report)}`);
    await host.noticeShows('Added to your bookshelf. Start reading.', 900_000);
    await firstPageShows();
  });
  await returnHome();
  // The web process before the book is opened again, and after it is closed:
  // the least it holds over 15 s, since its script engine frees the closed
  // book's bytes at a collection of its own choosing.
  const webResident = () => Math.max(0, ...hostWebProcesses().map((pid) => memory(pid).rss));
  const leastOver = async (ms) => {
    let least = Infinity;
    for (const end = Date.now() + ms; Date.now() < end; await sleep(500)) least = Math.min(least, webResident());
    return least;
  };
  const beforeOpen = await leastOver(15_000);
  await measured('opened again from its card until its first page shows', async () => {
    // The library holds this one book.
    await until('the book\'s card', () =>
      host.execute(
        `const open = document.querySelector('.book-card .book-open');
         open?.click();
         return !!open;`,
      ),
    );
    await firstPageShows(300_000);
  });
  await returnHome();
  const afterClose = await leastOver(15_000);
  console.log(
    `web process with the library shown, least over 15 s: ${mb(afterClose)} after the book was closed, against ` +
      `${mb(start.web)} at the empty library (${mb(afterClose - start.web)} more; goal within 100 MiB) and ` +
      `${mb(beforeOpen)} after its first open and close, before it was opened again`,
  );
  await host.watchNotices();
  await measured('exported as a package through the save dialog', async () => {
    const report = await throughDialog([`save ${exports}`], async () => {
      const menu = await host.execute("return document.querySelector('.book-card [aria-label^=\"More actions for\"]')?.getAttribute('aria-label');");
      await host.clickButton(menu);
      await host.clickButton('Export book');
    });
    if (report.outcome !== 'picked') throw new Error(`the save dialog: ${JSON.stringify(report)}`);
    const shown = await until('the export notice', () =>
      host.execute("const text = document.querySelector('.toast')?.textContent ?? ''; return /export/i.test(text) && text;"));
    const written = path.join(exports, report.name);
    let bytes = 0;
    try {
      bytes = statSync(written).size;
    } catch {
      // Not written.
    }
    return `"${shown}", package ${mb(bytes)}`;
  });
} finally {
  await host.stop();
}
