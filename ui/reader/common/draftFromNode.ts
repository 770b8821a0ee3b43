// "Capture again": the excerpt draft that repeats an existing excerpt.
import type { ExcerptDraft } from '../../excerpts/excerptTypes';
import type { Locator, MapNode } from '../../store/types';

function copyLocator(locator: Locator): Locator {
  return structuredClone(locator);
}

/** Null for a node that holds no excerpt; the node's imported colours and note stay behind. */
export function draftFromNode(node: MapNode): ExcerptDraft | null {
  if (!node.locator || (!node.quote && !node.image)) return null;
  const draft: ExcerptDraft = {
    quote: node.quote ?? '',
    locator: copyLocator(node.locator),
    color: node.color ?? 'yellow',
  };
  if (node.image) {
    draft.image = node.image;
    draft.title = node.title;
  }
  if (node.highlightStyle) draft.highlightStyle = node.highlightStyle;
  return draft;
}
