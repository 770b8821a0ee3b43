import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { mapNode } from '../../excerpts/testing/nodes';
import type { PdfLocator } from '../../store/types';
import { NoteEditor } from './NoteEditor';
import type { NoteDraft } from './readerTypes';

afterEach(cleanup);

const locator: PdfLocator = { kind: 'pdf', page: 3, rects: [{ x: 0.1, y: 0.2, width: 0.3, height: 0.02 }] };

function open(draft: NoteDraft) {
  const onSave = vi.fn();
  const onClose = vi.fn();
  const view = render(<NoteEditor draft={draft} onSave={onSave} onClose={onClose} />);
  const text = screen.getByRole('textbox', { name: 'Note content' }) as HTMLTextAreaElement;
  return { onSave, onClose, text, view };
}

function save(text: HTMLTextAreaElement, value: string) {
  fireEvent.change(text, { target: { value } });
  fireEvent.click(screen.getByRole('button', { name: 'Save to mind map' }));
}

describe('note editor', () => {
  it('creates a note for a selection: focused on opening, the trimmed text saved, an empty text kept open', () => {
    const { onSave, text } = open({ quote: 'A passage worth keeping', locator });
    expect(screen.getByRole('dialog', { name: 'Create text note' })).toBeTruthy();
    expect(screen.getByText('A passage worth keeping').tagName).toBe('BLOCKQUOTE');
    expect(document.activeElement).toBe(text);
    expect(text.rows).toBe(6);
    expect(text.placeholder).toBe('Write your thoughts…');
    save(text, '   ');
    expect(onSave).not.toHaveBeenCalled();
    expect(screen.getByRole('dialog')).toBeTruthy();
    save(text, '  my thought \n');
    expect(onSave).toHaveBeenCalledWith('my thought');
  });

  it('edits the note of an existing excerpt, which may be emptied', () => {
    const node = mapNode('n', 'root', 0, { quote: 'q', note: 'old note' });
    const { onSave, text } = open({ quote: 'q', locator, node });
    expect(screen.getByRole('dialog', { name: 'Edit text note' })).toBeTruthy();
    expect(text.value).toBe('old note');
    save(text, '  ');
    expect(onSave).toHaveBeenCalledWith('');
  });

  it('closes by its close button, Cancel, Escape and a press on the backdrop itself', () => {
    const { onClose, view } = open({ quote: 'q', locator });
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Escape' });
    fireEvent.pointerDown(screen.getByRole('dialog'));
    expect(onClose).toHaveBeenCalledTimes(3);
    fireEvent.pointerDown(view.container.querySelector('.modal-backdrop')!);
    expect(onClose).toHaveBeenCalledTimes(4);
  });

  it('is closed by the back action through its header button', () => {
    const { onClose } = open({ quote: 'q', locator });
    // The back action presses the first of these in the topmost backdrop.
    const backdrop = document.querySelector('.modal-backdrop')!;
    const close = backdrop.querySelector<HTMLElement>(
      '#app-dialog-title ~ form button[type="button"], .dialog-header button, .note-editor-actions button[type="button"]',
    );
    expect(close?.getAttribute('aria-label')).toBe('Close');
    close!.click();
    expect(onClose).toHaveBeenCalled();
  });
});
