// A card's height worked out from what it shows, for the layout of a card not
// drawn yet. A large map draws only the cards near the view; the others take
// their place from this until they are drawn and measured. The figures follow
// canvas.css: a top bar, the title (two lines at most), a picture, the note
// (three lines at most), the tags and the source line.

import type { MapNode } from '../../store/types';
import { minimumCardHeight } from '../layout';
import { isShowablePicture, pictureSize } from '../../core/pictureSize';

const borders = 2;
const topBar = 24;
/** The title's box: its least height and its margin below. */
const titleBox = 48 + 6;
const pictureWidth = 204;
const pictureMaxHeight = 140;
const pictureMargins = 12;
const noteLine = 15;
const noteLines = 3;
const noteMargins = 14;
/** Characters of a note's 12 px text on one line of its 178 px. */
const noteLineLength = 29;
const tagRowWidth = 196;
const tagRow = 16;
const tagGap = 4;
const tagMargin = 7;
/** A tag's chip: its padding and the "#", and the width of one of its 11 px characters. */
const tagChip = 20;
const tagCharacter = 6.2;
const sourceLine = 21;

function noteHeight(note: string): number {
  let lines = 0;
  for (const line of note.split('\n')) {
    lines += Math.max(1, Math.ceil(line.length / noteLineLength));
    if (lines >= noteLines) return noteLines * noteLine + noteMargins;
  }
  return lines * noteLine + noteMargins;
}

function tagsHeight(tags: readonly string[]): number {
  let rows = 1;
  let used = 0;
  for (const tag of tags) {
    const width = Math.min(tagRowWidth, tagChip + tag.length * tagCharacter);
    if (used > 0 && used + tagGap + width > tagRowWidth) {
      rows += 1;
      used = width;
    } else {
      used += (used > 0 ? tagGap : 0) + width;
    }
  }
  return rows * tagRow + (rows - 1) * tagGap + tagMargin;
}

/** A picture the page may not decode stands as a placeholder of the tallest picture's height. */
function pictureHeight(image: string): number {
  const size = isShowablePicture(image) ? pictureSize(image) : null;
  const shown = size ? Math.min(pictureMaxHeight, (pictureWidth * size.height) / size.width) : pictureMaxHeight;
  return shown + pictureMargins;
}

/** In whole pixels, as the browser measures, and never under the layout's least height. */
export function estimatedCardHeight(node: MapNode): number {
  let height = borders + topBar;
  height += node.image ? pictureHeight(node.image) : titleBox;
  if (node.note) height += noteHeight(node.note);
  if (node.tags && node.tags.length > 0) height += tagsHeight(node.tags);
  if (node.quote || node.image) height += sourceLine;
  return Math.max(minimumCardHeight, Math.round(height));
}
