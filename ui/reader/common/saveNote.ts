// The note editor's text goes onto the card it was opened from or, for a note
// on fresh text, into a new yellow excerpt titled by its quote.
import type { ExcerptDraft } from '../../excerpts/excerptTypes';
import type { NoteDraft, ReaderViewProps } from './readerTypes';

export function saveNote(
  note: NoteDraft,
  text: string,
  updateNote: ReaderViewProps['onUpdateNote'],
  addExcerpt: (draft: ExcerptDraft) => void,
): void {
  if (note.node) updateNote(note.node.id, note.node.title, text);
  else addExcerpt({ quote: note.quote, locator: note.locator, color: 'yellow', title: note.quote, note: text });
}
