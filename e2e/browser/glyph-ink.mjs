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
    const font = span.getBoundingClientRect().height;
    if (rect.width <= 0 || font <= 0) continue;
    pieces.push({ node, text: node.data.trim(), left: rect.left, right: rect.right, top: rect.top, bottom: rect.bottom, font });
  }
  pieces.sort((a, b) => a.top + a.bottom - b.top - b.bottom || a.left - b.left);
  const lines = [];
  for (const piece of pieces) {
    const middle = (piece.top + piece.bottom) / 2;
    const line = lines.find(
      (candidate) => Math.abs(candidate.middle - middle) < piece.font * 0.3 && Math.abs(candidate.font - piece.font) < piece.font * 0.3,
    );
    if (line) line.pieces.push(piece);
    else lines.push({ middle, font: piece.font, pieces: [piece] });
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
  // well below it; their punctuation and brackets keep to a corner of it, far
  // from the edge of the box the layer gives them.
  const squareScript = /[\u1100-\u11ff\u2e80-\u9fff\uac00-\ud7ff\uf900-\ufaff\uff00-\uffef]/u;
  const cornerMark = /[\u3000-\u303f\u30fb\uff01-\uff0f\uff1a-\uff20\uff3b-\uff40\uff5b-\uff65]/u;
  const bandOf = (run) => {
    const tops = run.pieces.map((piece) => piece.top).sort((a, b) => a - b);
    const font = run.pieces.map((piece) => piece.font).sort((a, b) => a - b)[Math.floor(run.pieces.length / 2)];
    const top = tops[Math.floor(tops.length / 2)];
    const square = run.pieces.some((piece) => squareScript.test(piece.text));
    return square
      ? { top: top + 0.3 * font, bottom: top + 0.55 * font, gap: 0.2 * font, font }
      : { top: top + 0.2 * font, bottom: top + 0.85 * font, gap: 0.5 * font, font };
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
      return [
        {
          text,
          top: band.top,
          left: cornerMark.test(text.at(0)) ? null : run.left - ink.left,
          right: cornerMark.test(text.at(-1)) ? null : run.right - ink.right,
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
  // The line's ink parted at blanks wider than a quarter of its font's height.
  const words = [];
  let word = null;
  for (let column = line.first, blank = 0; column <= line.last; column += 1) {
    if (!inked(column, band)) {
      blank += 1;
      continue;
    }
    if (!word || blank > (band.font / 4) * sx) words.push((word = { first: column, last: column }));
    else word.last = column;
    blank = 0;
  }
  // Pieces that touch are parts of one word.
  const text = run.pieces
    .map((candidate, index) => (index > 0 && candidate.left - run.pieces[index - 1].right > 0.15 * band.font ? ' ' : '') + candidate.node.data)
    .join('');
  const before = text.slice(0, text.indexOf(phrase)).trim();
  const firstWord = before ? before.split(/\s+/).length : 0;
  const count = phrase.trim().split(/\s+/).length;
  const wordCount = text.trim().split(/\s+/).length;
  const ink =
    words.length === wordCount
      ? {
          left: edgeAt(words[firstWord].first, -1, band, line.core),
          right: edgeAt(words[firstWord + count - 1].last, 1, band, line.core),
        }
      : null;
  return { box: { left: rect.left, right: rect.right, top: rect.top, bottom: rect.bottom }, ink, inkWords: words.length, wordCount };
}
