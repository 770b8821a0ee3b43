// The first EPUB opened after the start pays for compiling the engine's code
// on its way through a book: unpacking the archive, reading the package,
// laying a chapter out in its frame. A tiny book of its own, laid out off
// screen while the library waits for a click, pays for them instead.
import JSZip from 'jszip';
import { openEpubInstance, type EpubBookInstance, type EpubRendition } from '../../documents/openEpub';
import { closeEpub } from './closeEpub';
import { renderBook } from './useEpubRendition';

const container = `<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>`;

const packageDocument = `<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">warm</dc:identifier><dc:title>Aa</dc:title><dc:language>en</dc:language></metadata>
<manifest>
<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>
<item id="text" href="text.xhtml" media-type="application/xhtml+xml"/>
<item id="style" href="style.css" media-type="text/css"/>
</manifest>
<spine><itemref idref="text"/></spine>
</package>`;

const chapter = (body: string) => `<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><head><title>Aa</title>
<link rel="stylesheet" type="text/css" href="style.css"/></head><body>${body}</body></html>`;

/**
 * One chapter of a heading and a paragraph with a style sheet, and the
 * navigation document, as a book's first page goes: a package to read, a
 * chapter and its sheet to unpack, text to lay out in columns.
 */
export function tinyEpub(): Promise<ArrayBuffer> {
  const zip = new JSZip();
  zip.file('mimetype', 'application/epub+zip', { compression: 'STORE' });
  zip.file('META-INF/container.xml', container);
  zip.file('OEBPS/content.opf', packageDocument);
  zip.file('OEBPS/nav.xhtml', chapter('<nav epub:type="toc"><ol><li><a href="text.xhtml">Aa</a></li></ol></nav>'));
  zip.file('OEBPS/text.xhtml', chapter('<h1>Aa</h1><p>Aa Bb Cc</p>'));
  zip.file('OEBPS/style.css', 'p { text-indent: 1em; }');
  return zip.generateAsync({ type: 'arraybuffer', compression: 'DEFLATE' });
}

/**
 * Opens the tiny book as a reader's book is opened and lays its page out in
 * a stage outside the window, then lets it go. `signal` stops it between
 * its steps, and it then fails: a book opened meanwhile needs the page's
 * thread.
 */
export async function warmEpubPage(signal: AbortSignal): Promise<void> {
  const bytes = await tinyEpub();
  signal.throwIfAborted();
  let instance: EpubBookInstance | null = null;
  let rendition: EpubRendition | null = null;
  const stage = document.createElement('div');
  stage.setAttribute('aria-hidden', 'true');
  stage.style.cssText = 'position:fixed;left:-10000px;top:0;width:240px;height:320px;overflow:hidden;pointer-events:none;';
  try {
    instance = await openEpubInstance(bytes);
    signal.throwIfAborted();
    document.body.append(stage);
    rendition = renderBook(instance, stage, { width: 240, height: 320 });
    await rendition.display();
    signal.throwIfAborted();
  } finally {
    closeEpub(instance, rendition);
    stage.remove();
  }
}
