// Where a drawn page's glyphs lie on its canvas, against its text layer: the
// page-side step of the alignment benchmark and of the excerpt tests, shared
// by Chromium (evaluate) and the host (WebDriver execute). It stands alone,
// as it runs in the page.
//
// A line of the text layer is a run of its spans at one height with no gap
// wider than one and a half of their font's heights. Its glyphs are the ink
// of the canvas in the band of its spans' middle rows: from the first ink
// under its first letter, out to where a blank wider than half a font height
// begins, and the same from its last letter. The ink of a glyph begins a
// little inside the box the font gives it, so a perfect layer still shows
// half a pixel or so.

/**
 * Without `phrase`: every line of the page's text layer, its left and right
 * edges in CSS pixels against those of its ink (`left` and `right`: the
 * layer's edge less the ink's, positive to the right). With `phrase`: the
 * box of the phrase in the layer, and the ink of the words of its line that
 * it covers (null when the line's ink does not part into as many words as
 * its text has).
 */
export function glyphInk({ selector, phrase = null }) {
  const page = document.querySelector(selector);
  const canvas = page?.querySelector('.pdf-canvas canvas');
  const layer = page?.querySelector('.textLayer');
  if (!canvas || !layer) return null;
  const box = canvas.getBoundingClientRect();
  const sx = canvas.width / box.width;
  const sy = canvas.height / box.height;
  const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  /** How dark the darkest pixel of canvas column `column` is between CSS y `from` and `to`, 0-255. */
  const darkness = (column, { top, bottom }) => {
    let most = 0;
    const last = Math.min(canvas.height - 1, Math.ceil((bottom - box.top) * sy));
    for (let row = Math.max(0, Math.floor((top - box.top) * sy)); row <= last; row += 1) {
      const at = (row * canvas.width + column) * 4;
      most = Math.max(most, 255 - (0.299 * pixels[at] + 0.587 * pixels[at + 1] + 0.114 * pixels[at + 2]));
    }
    return most;
  };
  const inked = (column, band) => column >= 0 && column < canvas.width && darkness(column, band) > 48;
  const columnAt = (x) => Math.floor((x - box.left) * sx);
  /**
   * The ink's edge column: the first ink met going `inward` (+1 or -1) from
   * CSS x `start`, then out again across blanks no wider than the band's
   * gap; null past `limit` CSS pixels.
   */
  const inkColumn = (start, inward, band, limit) => {
    const from = columnAt(start);
    const reach = limit * sx;
    let column = from;
    while (!inked(column, band)) {
      column += inward;
      if (Math.abs(column - from) > reach) return null;
    }
    let edge = column;
    for (let probe = column - inward; Math.abs(probe - edge) <= band.gap * sx && Math.abs(probe - from) <= reach; probe -= inward) {
      if (inked(probe, band)) edge = probe;
    }
    return edge;
  };
  /**
   * The CSS x of the ink's outer edge in `column`: an edge column only partly
   * covered is as much lighter than the line's darkest ink (`core`).
   */
  const edgeAt = (column, outward, band, core) => {
    const covered = Math.min(1, darkness(column, band) / core);
    return box.left + (outward < 0 ? column + 1 - covered : column + covered) / sx;
  };
  /** The CSS x of the ink's left and right edges about `left`..`right`, or null. */
  const inkEdges = (left, right, band) => {
    const first = inkColumn(left, 1, band, 2 * band.font);
    const last = inkColumn(right, -1, band, 2 * band.font);
    if (first === null || last === null || last < first) return null;
    let core = 0;
    for (let column = first; column <= last; column += 1) core = Math.max(core, darkness(column, band));
    return { left: edgeAt(first, -1, band, core), right: edgeAt(last, 1, band, core), first, last, core };
  };

  const measure = document.createElement('canvas').getContext('2d');
  /**
   * The span's face as a canvas takes it; its size, and its baseline: the
   * layer sets a span's top that far above the baseline of its text on the
   * page, as its face's ascent is of its ascent and descent.
   */
  const faceOf = (span) => {
    // Spelt out: WebKit gives no computed shorthand.
    const style = getComputedStyle(span);
    measure.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    const box = span.getBoundingClientRect();
    const em = Number.parseFloat(style.fontSize) * (box.height / (span.offsetHeight || 1));
    const { fontBoundingBoxAscent: ascent, fontBoundingBoxDescent: descent } = measure.measureText('');
    return { em, baseline: box.top + (em * ascent) / (ascent + Math.abs(descent) || 1) };
  };
  const pieces = [];
  const walker = document.createTreeWalker(layer, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const span = node.parentElement;
    if (span.style.getPropertyValue('--rotate')) continue;
    const first = node.data.search(/\S/);
    if (first < 0) continue;
    const range = document.createRange();
    range.setStart(node, first);
    range.setEnd(node, node.data.trimEnd().length);
    const rect = range.getBoundingClientRect();
    const { em, baseline } = faceOf(span);
    if (rect.width <= 0 || em <= 0) continue;
    const font = em;
    pieces.push({ node, text: node.data.trim(), left: rect.left, right: rect.right, top: rect.top, bottom: rect.bottom, font, baseline });
  }
  pieces.sort((a, b) => a.top + a.bottom - b.top - b.bottom || a.left - b.left);
  // One line: boxes that share most of their height. Faces of different
  // scripts give the same line boxes of different heights about one baseline.
  // Tallest first: a line is begun by the box of its text, not by a raised
  // mark (a degree sign, an exponent) in a face whose box is little more than
  // its ink, which would gather to itself the text on either side of it.
  const lines = [];
  for (const piece of [...pieces].sort((a, b) => b.bottom - b.top - (a.bottom - a.top))) {
    const line = lines.find(
      (candidate) => Math.min(candidate.bottom, piece.bottom) - Math.max(candidate.top, piece.top) > 0.6 * Math.min(candidate.bottom - candidate.top, piece.bottom - piece.top),
    );
    if (line) {
      line.pieces.push(piece);
      line.font = Math.max(line.font, piece.font);
    } else lines.push({ top: piece.top, bottom: piece.bottom, font: piece.font, pieces: [piece] });
  }
  const runs = [];
  for (const line of lines) {
    line.pieces.sort((a, b) => a.left - b.left);
    let run = null;
    for (const piece of line.pieces) {
      if (!run || piece.left - run.right > 1.5 * line.font) runs.push((run = { pieces: [], left: piece.left, right: piece.right }));
      run.pieces.push(piece);
      run.right = Math.max(run.right, piece.right);
    }
  }
  // Han, kana and Hangul fill their squares, from well above the middle to
  // well below it; their punctuation and brackets keep to a corner of it, out
  // of the band measured: an edge that ends in one is left unmeasured.
  const squareScript = /[\u1100-\u11ff\u2e80-\u9fff\uac00-\ud7ff\uf900-\ufaff\uff00-\uffef]/u;
  const cornerMark = /[\u3000-\u303f\u30fb\uff01-\uff0f\uff1a-\uff20\uff3b-\uff40\uff5b-\uff65]/u;
  // The band of rows whose ink is measured: a Latin line's from its capitals'
  // height down to its baseline, clear of the descenders of the line above;
  // a line of Han and kana the middle of their squares, clear of their marks.
  const bandOf = (run) => {
    const middle = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const font = middle(run.pieces.map((piece) => piece.font));
    const baseline = middle(run.pieces.map((piece) => piece.baseline));
    const square = run.pieces.some((piece) => squareScript.test(piece.text));
    return square
      ? { top: baseline - 0.7 * font, bottom: baseline - 0.3 * font, gap: 0.2 * font, font }
      : { top: baseline - 0.75 * font, bottom: baseline + 0.02 * font, gap: 0.5 * font, font };
  };

  // Where the ink of the layer's own first and last glyph would begin and end
  // inside their boxes, in the face and stretch the layer shows them in: a
  // full stop of a fixed-width face is a dot in the middle of a wide box.
  // Drawn and looked at, since WebKitGTK's measures give a glyph's box for its
  // ink. Looked at in the rows of the band whose ink on the canvas is measured:
  // a glyph's ink begins further in there than its whole ink may (the foot of
  // a katakana mu reaches out left below the band, its strokes within it do not).
  const sketch = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
  const glyphInside = (piece, character, band) => {
    const span = piece.node.parentElement;
    faceOf(span);
    // Drawn at the size the span shows, in the canvas's pixels, so that its rows are the canvas's.
    const em = piece.font * sy;
    const baseline = 2 * em;
    sketch.canvas.width = Math.ceil(4 * em);
    sketch.canvas.height = Math.ceil(3 * em);
    sketch.font = measure.font.replace(/[\d.]+px/, `${em}px`);
    sketch.fillStyle = '#fff';
    sketch.fillRect(0, 0, sketch.canvas.width, sketch.canvas.height);
    sketch.fillStyle = '#000';
    sketch.textBaseline = 'alphabetic';
    sketch.fillText(character, em, baseline);
    const width = sketch.measureText(character).width;
    const drawn = sketch.getImageData(0, 0, sketch.canvas.width, sketch.canvas.height).data;
    // The band's rows as far from the baseline as the canvas's, each partly covered row with them.
    const rowOf = (y) => baseline + (y - piece.baseline) * sy;
    const inkIn = (top, bottom) => {
      let first = null;
      let last = null;
      for (let column = 0; column < sketch.canvas.width; column += 1) {
        for (let row = Math.max(0, top); row <= Math.min(sketch.canvas.height - 1, bottom); row += 1) {
          if (drawn[(row * sketch.canvas.width + column) * 4] < 207) {
            first ??= column;
            last = column;
            break;
          }
        }
      }
      return first === null ? null : { first, last };
    };
    const ink = inkIn(Math.floor(rowOf(band.top)), Math.ceil(rowOf(band.bottom))) ?? inkIn(0, sketch.canvas.height - 1);
    // The span's stretch beyond its size, and back to CSS pixels.
    const stretch = span.getBoundingClientRect().width / (span.offsetWidth || 1) / (em / Number.parseFloat(getComputedStyle(span).fontSize));
    if (ink === null) return { before: 0, after: 0 };
    return { before: (ink.first - em) * stretch, after: (em + width - ink.last - 1) * stretch };
  };
  const bearings = (run, band) => {
    const first = run.pieces[0];
    const last = run.pieces.at(-1);
    return {
      left: glyphInside(first, [...first.text][0], band).before,
      right: glyphInside(last, [...last.text].at(-1), band).after,
    };
  };

  if (phrase === null) {
    return runs.flatMap((run) => {
      const text = run.pieces.map((piece) => piece.text).join(' ');
      // A mark or a figure alone (a degree sign, a raised letter) has too
      // little ink of its own to tell its edges from its neighbours'.
      if ([...text.replace(/\s/gu, '')].length < 3) return [];
      const band = bandOf(run);
      const ink = inkEdges(run.left, run.right, band);
      if (!ink) return [];
      const inside = bearings(run, band);
      return [
        {
          text,
          top: band.top,
          left: cornerMark.test(text.at(0)) ? null : run.left + inside.left - ink.left,
          right: cornerMark.test(text.at(-1)) ? null : run.right - inside.right - ink.right,
        },
      ];
    });
  }

  const run = runs.find((candidate) => candidate.pieces.some((piece) => piece.node.data.includes(phrase)));
  if (!run) return null;
  const piece = run.pieces.find((candidate) => candidate.node.data.includes(phrase));
  const at = piece.node.data.indexOf(phrase);
  const range = document.createRange();
  range.setStart(piece.node, at);
  range.setEnd(piece.node, at + phrase.length);
  const rect = range.getBoundingClientRect();
  const band = bandOf(run);
  const line = inkEdges(run.left, run.right, band);
  if (!line) return null;
  // Pieces that touch are parts of one word.
  const text = run.pieces
    .map((candidate, index) => (index > 0 && candidate.left - run.pieces[index - 1].right > 0.15 * band.font ? ' ' : '') + candidate.node.data)
    .join('');
  const before = text.slice(0, text.indexOf(phrase)).trim();
  const firstWord = before ? before.split(/\s+/).length : 0;
  const count = phrase.trim().split(/\s+/).length;
  const wordCount = text.trim().split(/\s+/).length;
  // The line's ink parted into as many words as its text has at its widest
  // blanks: a space between words is wider than any blank inside one.
  const blanks = [];
  for (let column = line.first; column <= line.last; column += 1) {
    if (inked(column, band)) continue;
    const last = blanks.at(-1);
    if (last && last.last === column - 1) last.last = column;
    else blanks.push({ first: column, last: column });
  }
  blanks.sort((a, b) => b.last - b.first - (a.last - a.first));
  const spaces = blanks.slice(0, wordCount - 1).sort((a, b) => a.first - b.first);
  const widthOf = (blank) => (blank ? blank.last - blank.first + 1 : 0);
  // Parted only where the narrowest space is still wider than every other blank.
  const parted = spaces.length === wordCount - 1 && Math.min(...spaces.map(widthOf)) > widthOf(blanks[wordCount - 1]);
  const words = [];
  let from = line.first;
  for (const space of spaces) {
    words.push({ first: from, last: space.first - 1 });
    from = space.last + 1;
  }
  words.push({ first: from, last: line.last });
  const ink = parted
    ? {
        left: edgeAt(words[firstWord].first, -1, band, line.core),
        right: edgeAt(words[firstWord + count - 1].last, 1, band, line.core),
      }
    : null;
  return { box: { left: rect.left, right: rect.right, top: rect.top, bottom: rect.bottom }, ink, inkWords: words.length, wordCount };
}
