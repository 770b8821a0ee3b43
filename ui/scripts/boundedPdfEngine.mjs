// The PDF engine as the build ships it, and as the development server serves
// it: its own code with bounds that its options do not offer, and word of a
// picture it leaves out. A document is outside input, and the engine runs in
// the page's process: a few kilobytes of deflated zeros inflated whole, or a
// tiling pattern stepping a thousandth of a point, took that process to
// gigabytes. The engine's files are changed as they are loaded; each change
// must find its place in the installed version exactly as often as it
// expects, so an upgrade that moves the code fails the build instead of
// shipping the engine unbounded. (Its options, checked for each: none bounds
// a decoded stream, tells of a picture it skips, or hands the page a range in
// pieces.)
//
// In the worker (`pdf.worker.mjs`, `pdf.worker.min.mjs`):
//  1. the inflating of a whole stream: through the platform's decompressor a
//     piece at a time, stopped at what is wanted or at `decodedStreamLimit`;
//  2. a picture's data: asks its stream for the bytes the picture needs only;
//  3. the inflating of a Brotli stream (where the platform's decompressor
//     takes Brotli; neither Chromium's nor WebKitGTK's here does yet), and
//  4. the inflating of a deflated stream: hand on how many bytes are wanted;
//  5. the growing of a decoded stream: the engine's own decoders stop at
//     `decodedStreamLimit`;
//  6. the reading of a range: each piece that ends on a unit goes into the
//     document as it comes, not joined with the rest first;
//  7. a picture left out for its size: marked in the page's operators;
//  8. the decoding of a Brotli stream in the engine's own code (where the
//     platform's decompressor takes no Brotli, as Chromium's and WebKitGTK's):
//     stopped at `decodedStreamLimit`.
// (ui/scripts/README.md lists the test of each on the files the app ships.)
// In the page (`pdf.mjs`):
//  9. the pieces of a range: the page's side takes pieces until the range is
//     whole, rather than ending with the first;
// 10. the page's canvas, and
// 11. the page's canvas of a pattern's cell: the drawing knows the canvas it
//     was given, whatever canvas it draws on meanwhile;
// 12. the place of a picture left out: `pictureLeftOutEvent` on that canvas;
// and a check, not a change: the operator numbers of marked content that
// change 7 writes are the engine's own.
// In the worker, for a page tree that is one flat list of pages (as scanners
// and simple writers lay a book out, each page's object after its picture):
// 13. the check of the last page on opening: a top node counting as many
//     pages as it has kids, whose last kid is a page, ends where it says
//     (else the engine's own walk, which fetched every kid before the last);
// 14. the fetching ahead of the top node's kids: only those the walk can
//     reach before the page it looks for, not every page object of the book.
// A tiling pattern whose step is smaller than its cell is folded within the
// engine's own bound, one draw per pixel of the cell's tile each way (at most
// about 6,000 draws of a page, some 50 ms): no change bounds it further.
import { readFile } from 'node:fs/promises';
import { basename } from 'node:path';

/** The most bytes any one stream of a document decodes to when the engine does not know how many it needs. */
export const decodedStreamLimit = 268_435_456;

/**
 * The event the engine dispatches on a page's canvas as it draws a place
 * where it left out a picture past its `maxImageSize`: the page would
 * otherwise show blank there, without a word.
 */
export const pictureLeftOutEvent = 'tervalonpictureleftout';

// A marked content of this tag, with no content, stands in the page's
// operators for a picture left out. A document's own marked content reaches
// the page with its tag as a name object, never as this string.
const pictureLeftOutTag = 'TervalonPictureLeftOut';
// The engine's operator numbers for marked content; a display file whose
// numbers differ fails the build (see `displayChanges`).
const beginMarkedContent = 69;
const endMarkedContent = 71;

/**
 * @typedef {object} Change
 * @property {string} what
 * @property {RegExp} pattern
 * @property {string | ((...found: string[]) => string)} replacement
 * @property {number} count how often the pattern is in the engine's file
 */

// Runs in the engine's worker, beside its stream classes. Same contract as the
// method it stands in for: the decoded bytes, or null with the compressed ones
// for the engine's own decoder to try. The engine wrote the whole stream to
// the platform's decompressor at once, which then inflated all of it into its
// queue however little was read: 16 KiB inflates to at most about 16 MiB.
const workerHelpers = `
const tervalonDecodedLimit = ${decodedStreamLimit};
const tervalonInflatePiece = 16384;
function tervalonCheckDecoded(length) {
  if (length > tervalonDecodedLimit) throw new Error("A stream of this document decodes to more than " + tervalonDecodedLimit + " bytes");
}
async function tervalonInflate(owner, format, wanted) {
  owner.stream.reset();
  // An inner stream that could not decode its own way answers null, then reads as plain bytes.
  const compressed = (owner.stream.isAsync && (await owner.stream.asyncGetBytes())) || owner.stream.getBytes();
  const chunks = [];
  let length = 0;
  let reader;
  try {
    const { readable, writable } = new DecompressionStream(format);
    const writer = writable.getWriter();
    // One piece at a time: the platform inflates a written piece whole, whoever reads.
    (async () => {
      for (let at = 0; at < compressed.length; at += tervalonInflatePiece) {
        await writer.ready;
        await writer.write(compressed.subarray(at, at + tervalonInflatePiece));
      }
      await writer.close();
    })().catch(() => {});
    reader = readable.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      length += value.byteLength;
      if (wanted > 0 && length >= wanted) {
        reader.cancel().catch(() => {});
        break;
      }
      if (!(wanted > 0)) tervalonCheckDecoded(length);
    }
  } catch (error) {
    if (length <= tervalonDecodedLimit) return { decompressed: null, compressed };
    chunks.length = 0;
    reader.cancel().catch(() => {});
    throw error;
  }
  const decompressed = new Uint8Array(wanted > 0 ? Math.min(length, wanted) : length);
  let at = 0;
  for (const chunk of chunks) {
    const part = chunk.subarray(0, decompressed.length - at);
    decompressed.set(part, at);
    at += part.length;
  }
  return { decompressed, compressed };
}
function tervalonPictureLeftOut(operatorList) {
  operatorList.addOp(${beginMarkedContent}, [${JSON.stringify(pictureLeftOutTag)}]);
  operatorList.addOp(${endMarkedContent}, []);
}
`;

/** @type {Change[]} */
const workerChanges = [
  {
    // Inflating through the platform's decompressor collected the whole output, whatever its size.
    what: 'the inflating of a whole stream',
    pattern:
      /asyncGetBytesFromDecompressionStream\((\w+)\)\s*\{[\s\S]*?catch\s*\{\s*return\s*\{\s*decompressed:\s*null,\s*compressed:\s*\w+\s*\};?\s*\}\s*\}/g,
    replacement: 'asyncGetBytesFromDecompressionStream($1,wanted){return tervalonInflate(this,$1,wanted)}',
    count: 1,
  },
  {
    // A picture needs width × height × components bytes, never the rest of its
    // stream. (The engine's deflated pictures already say so; its Brotli ones do not.)
    what: "a picture's data",
    pattern: /async getImageData\((\w+),\s*(\w+)\)\s*\{\s*const (\w+)\s*=\s*await this\.asyncGetBytes\((?:\1)?\);/g,
    replacement: 'async getImageData($1,$2){const $3=await this.asyncGetBytes($1);',
    count: 2,
  },
  {
    what: 'the inflating of a Brotli stream',
    pattern: /async asyncGetBytes\(\)\s*\{(\s*const\s*\{[^}]*\}\s*=\s*await this\.asyncGetBytesFromDecompressionStream\()("\w+")\)/g,
    replacement: 'async asyncGetBytes(wanted){$1$2,wanted)',
    count: 1,
  },
  {
    // The engine inflates a small deflated stream in its own code (bounded by the
    // growing of its buffer below) and hands the rest to the platform's decompressor.
    what: 'the inflating of a deflated stream',
    pattern: /async asyncGetBytes\((\w+)\s*=\s*0\)\s*\{((?:(?!async )[\s\S]){1,600}?)await this\.asyncGetBytesFromDecompressionStream\(("\w+")\)/g,
    replacement: 'async asyncGetBytes($1=0){$2await this.asyncGetBytesFromDecompressionStream($3,$1)',
    count: 1,
  },
  {
    // The engine's own decoders grow one buffer per stream as they go.
    what: 'the growing of a decoded stream',
    pattern: /ensureBuffer\((\w+)\)\s*\{\s*const (\w+)\s*=\s*this\.buffer;\s*if\s*\(\1\s*<=\s*\2\.byteLength\)/g,
    replacement: 'ensureBuffer($1){tervalonCheckDecoded($1);const $2=this.buffer;if($1<=$2.byteLength)',
    count: 1,
  },
  {
    // A range came whole or not at all: the pieces of a long one were joined in
    // one buffer beside the document's own copy, which the page then had to
    // hand over whole. Each piece that ends on a unit now goes into the
    // document as it comes; the rest waits for the pieces after it.
    what: 'the reading of a range',
    pattern:
      /async sendRequest\((\w+),\s*(\w+)\)\s*\{\s*const \w+\s*=\s*this\.pdfStream\.getRangeReader\(\1,\s*\2\);\s*let \w+\s*=\s*\[\];\s*(?:while\s*\(true\)|for\s*\(;;\))\s*\{[^}]*\}\s*=\s*await \w+\.read\(\);\s*if\s*\(this\.(#\w+)\)\s*\{[^}]*\}[\s\S]{0,200}?\}\s*if\s*\([^)]*this\.disableAutoFetch\)\s*\{?\s*return;?\s*\}?\s*const \w+\s*=\s*(\w+)\(\w+\);\s*\w+\s*=\s*null;\s*this\.onReceiveData\(\{\s*chunk:\s*\w+\.buffer,\s*begin(?::\s*\1)?\s*\}\);?\s*\}/g,
    replacement: (_, begin, end, aborted, join) => `async sendRequest(${begin}, ${end}) {
  const reader = this.pdfStream.getRangeReader(${begin}, ${end});
  let pieces = [];
  let at = ${begin};
  let held = 0;
  for (;;) {
    const { value, done } = await reader.read();
    if (this.${aborted}) return;
    if (done) break;
    pieces.push(value);
    held += value.byteLength;
    if ((at + held) % this.chunkSize === 0 || at + held === this.length) {
      const data = ${join}(pieces);
      pieces = [];
      this.onReceiveData({ chunk: data.buffer, begin: at });
      at += held;
      held = 0;
    }
  }
  if (pieces.length === 0 && (at > ${begin} || this.disableAutoFetch)) return;
  this.onReceiveData({ chunk: ${join}(pieces).buffer, begin: at });
}`,
    count: 1,
  },
  {
    // A picture past the pixel bound was dropped with a warning inside the worker only.
    what: 'a picture left out for its size',
    pattern:
      /(async buildPaintImageXObject\(\{[^}]*?\boperatorList(?::\s*(\w+))?[\s\S]{0,1200}?"Image exceeded maximum allowed size and was removed\.";[\s\S]{0,120}?warn\(\w+\);)/g,
    replacement: (_, leftOut, list) => `${leftOut}tervalonPictureLeftOut(${list || 'operatorList'});`,
    count: 1,
  },
  {
    // Where the platform's decompressor takes no Brotli (Chromium's, WebKitGTK's), a
    // Brotli stream went whole through the engine's own decoder, 16 KiB
    // after 16 KiB, however far it inflated.
    what: 'the decoding of a Brotli stream',
    pattern: /(\w+)\s*\+=\s*(\w+)\.outputUsed;\s*if\s*\(\2\.outputUsed\s*<\s*16384\)\s*break;?/g,
    replacement: '$1+=$2.outputUsed;tervalonCheckDecoded($1);if($2.outputUsed<16384)break;',
    count: 1,
  },
];

// Runs in the engine's worker, beside its page tree. A kid that cannot be
// read answers false: the engine's own walk then meets it as it always did.
const pageTreeHelpers = `
async function tervalonFlatTreeEnds(catalog, numPages) {
  try {
    const top = catalog.toplevelPagesDict;
    const kids = top instanceof Dict ? top.getRaw("Kids") : null;
    if (top.getRaw("Count") !== numPages || !Array.isArray(kids) || kids.length !== numPages) return false;
    const last = kids[numPages - 1];
    if (!(last instanceof Ref)) return false;
    const page = await catalog.xref.fetchAsync(last);
    if (!(page instanceof Dict)) return false;
    let type = page.getRaw("Type");
    if (type instanceof Ref) type = await catalog.xref.fetchAsync(type);
    return isName(type, "Page") || !page.has("Kids");
  } catch {
    return false;
  }
}
`;

/** @type {Change[]} */
const pageTreeChanges = [
  {
    // The last page of a flat tree was found by fetching every kid before it, to
    // learn each was one page: a read of every page's object before the first showed.
    what: 'the check of the last page',
    pattern: /(if\s*\((\w+)\s*<=\s*1\)\s*\{?\s*return;?\s*\}?\s*)await this\.getPage\(\2\s*-\s*1\);?/g,
    replacement: '$1if(!(await tervalonFlatTreeEnds(this.catalog,$2)))await this.getPage($2-1);',
    count: 1,
  },
  {
    // Looking for the first page fetched every kid of the top node at once.
    what: "the fetching ahead of the top node's kids",
    pattern:
      /async getPageDict\((\w+)\)\s*\{((?:(?!async )[\s\S])*?let (\w+)\s*=\s*0;(?:(?!async )[\s\S])*?)for\s*\(let (\w+)\s*=\s*(\w+)\.length\s*-\s*1;\s*\4\s*>=\s*0;\s*\4--\)\s*\{\s*const (\w+)\s*=\s*\5\[\4\];\s*(\w+)\.push\(\6\);\s*(?:if\s*\()?(\w+)\s*===\s*this\.toplevelPagesDict\s*&&\s*\6 instanceof Ref\s*&&\s*!(\w+)\.has\(\6\)\s*(?:\)\s*\{|&&)\s*\9\.put\(\6,\s*(\w+)\.fetchAsync\(\6\)\)(?:;\s*\}\s*\}|\})/g,
    // Past that reach a kid is fetched when the walk comes to it, as any other node is.
    replacement:
      'async getPageDict($1){$2const tervalonReach=$1-$3;for(let $4=$5.length-1;$4>=0;$4--){const $6=$5[$4];$7.push($6);if($8===this.toplevelPagesDict&&$4<=tervalonReach&&$6 instanceof Ref&&!$9.has($6))$9.put($6,$10.fetchAsync($6))}',
    count: 1,
  },
];

/** @type {Change[]} */
const displayChanges = [
  {
    // The page's side of a range ended with the first piece it was given. It
    // now takes pieces until the range is whole, so that the page never joins
    // a long range in one buffer on its own thread.
    what: 'the pieces of a range',
    pattern: /class PDFDataTransportStreamRangeReader extends BasePDFStreamRangeReader \{\n[\s\S]*?\n\}\n/g,
    replacement: `class PDFDataTransportStreamRangeReader extends BasePDFStreamRangeReader {
  #endRequests = endRequests.bind(this);
  #left = 0;
  #queued = [];
  onDone = null;
  _begin = -1;
  _done = false;
  _requests = [];
  constructor(stream, begin, end) {
    super(stream, begin, end);
    this._begin = begin;
    this.#left = end - begin;
  }
  _enqueue(chunk) {
    if (this._done) {
      return;
    }
    this.#left -= chunk.byteLength;
    if (this._requests.length === 0) {
      this.#queued.push(chunk);
    } else {
      this._requests.shift().resolve({ value: chunk, done: false });
    }
    if (this.#left > 0) {
      return;
    }
    this.#endRequests();
    this._done = true;
    this.onDone?.();
  }
  async read() {
    if (this.#queued.length > 0) {
      return { value: this.#queued.shift(), done: false };
    }
    if (this._done) {
      return { value: undefined, done: true };
    }
    const capability = Promise.withResolvers();
    this._requests.push(capability);
    return capability.promise;
  }
  cancel(reason) {
    this._done = true;
    this.#queued.length = 0;
    this.#endRequests();
    this.onDone?.();
  }
}
`,
    count: 1,
  },
  {
    what: 'the operator numbers of marked content',
    pattern: new RegExp(`\\b(beginMarkedContent: ${beginMarkedContent},\\s*beginMarkedContentProps: \\d+,\\s*endMarkedContent: ${endMarkedContent},)`, 'g'),
    replacement: '$1',
    count: 1,
  },
  {
    // The canvas the drawing was given: a group or a soft mask swaps the one it draws on.
    what: "the page's canvas",
    pattern: /(\n\s*)this\.ctx = canvasCtx;/g,
    replacement: '$1this.ctx = canvasCtx;$1this.tervalonPageCanvas = canvasCtx.canvas;',
    count: 1,
  },
  {
    // A tiling pattern's cell is drawn by graphics of its own, on a canvas of its own.
    what: "the page's canvas of a pattern's cell",
    pattern: /(createCanvasGraphics: \(\w+, \w+\) => )(new CanvasGraphics\([\s\S]*?\))(\s*\};)/g,
    replacement: '$1Object.assign($2, { tervalonPageCanvas: this.tervalonPageCanvas })$3',
    count: 1,
  },
  {
    what: 'the place of a picture left out',
    pattern: /(\n\s*)beginMarkedContent\((\w+), (\w+)\) \{/g,
    replacement: `$1beginMarkedContent($2, $3) {$1  if ($3 === ${JSON.stringify(pictureLeftOutTag)}) this.tervalonPageCanvas?.dispatchEvent?.(new Event(${JSON.stringify(pictureLeftOutEvent)}));`,
    count: 1,
  },
];

/** @param {string} source @param {Change[]} changes @param {string} file */
function apply(source, changes, file) {
  let result = source;
  for (const change of changes) {
    const found = result.match(change.pattern)?.length ?? 0;
    if (found !== change.count) {
      throw new Error(
        `${file}: ${change.what} found ${found} times, expected ${change.count}; the bounds need redoing for this version of the PDF engine`,
      );
    }
    result = result.replace(change.pattern, change.replacement);
  }
  return result;
}

const workerFile = /[\\/]pdfjs-dist[\\/]build[\\/]pdf\.worker(\.min)?\.mjs$/;
const displayFile = /[\\/]pdfjs-dist[\\/]build[\\/]pdf\.mjs$/;

/** The engine file's text with its bounds, or null for any other file. */
export function boundEngineFile(file, source) {
  if (workerFile.test(file)) return workerHelpers + pageTreeHelpers + apply(source, [...workerChanges, ...pageTreeChanges], basename(file));
  if (displayFile.test(file)) return apply(source, displayChanges, basename(file));
  return null;
}

/** The development server's address of the bounded worker. */
const servedWorker = '/@tervalon/pdf.worker.min.mjs';

/** @returns {import('vite').Plugin} */
export function boundedPdfEngine() {
  let building = false;
  /** @type {string | undefined} */
  let workerPath;
  return {
    name: 'tervalon-bounded-pdf-engine',
    enforce: 'pre',
    // The development server would hand the page the engine as it bundled it
    // ahead, past this plugin: it loads the engine's own files instead.
    config: () => ({ optimizeDeps: { exclude: ['pdfjs-dist'] } }),
    configResolved(config) {
      building = config.command === 'build';
    },
    configureServer(server) {
      server.middlewares.use(servedWorker, (_request, response, next) => {
        if (!workerPath) return next();
        readFile(workerPath, 'utf8').then(
          (source) => {
            response.setHeader('Content-Type', 'text/javascript');
            response.end(boundEngineFile(workerPath, source));
          },
          (error) => next(error),
        );
      });
    },
    async load(id) {
      const [file = '', query = ''] = id.split('?');
      if (!workerFile.test(file) && !displayFile.test(file)) return null;
      // The development server marks the engine's files with their version (`v`).
      const asked = new URLSearchParams(query);
      asked.delete('v');
      const asUrl = asked.has('url');
      asked.delete('url');
      if (asked.size > 0) return null;
      // The worker runs from its own address, which the development server
      // answers with the bounded text as the build emits it.
      if (asUrl && !building) {
        workerPath = file;
        return `export default ${JSON.stringify(servedWorker)};`;
      }
      const bounded = boundEngineFile(file, await readFile(file, 'utf8'));
      if (bounded === null) return null;
      if (!asUrl) return bounded;
      const reference = this.emitFile({ type: 'asset', name: basename(file), source: bounded });
      return `export default import.meta.ROLLUP_FILE_URL_${reference};`;
    },
  };
}
