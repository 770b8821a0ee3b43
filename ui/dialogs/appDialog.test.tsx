import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen } from '@testing-library/react';
import { settle } from '../testing/settle';
import { confirmAction, promptPassword, promptText } from './appDialog';

function dialog() {
  return screen.queryByRole('dialog');
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(async () => {
  // Answer anything left open so the module queue is clear for the next case.
  while (dialog()) {
    fireEvent.keyDown(dialog()!, { key: 'Escape' });
    await settle();
  }
  vi.useRealTimers();
  document.body.innerHTML = '';
});

describe('dialog queue', () => {
  it('shows one prompt at a time and answers each with its own text', async () => {
    const first = promptText('First title', 'one');
    const second = promptText('Second title', 'two');
    await settle();
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
    expect(screen.getByRole('heading', { name: 'First title' })).toBeTruthy();

    const field = screen.getByRole('textbox', { name: 'First title' }) as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 3]);
    fireEvent.change(field, { target: { value: ' renamed ' } });
    fireEvent.submit(field.form!);
    await settle();
    await expect(first).resolves.toBe(' renamed ');

    expect(screen.getByRole('heading', { name: 'Second title' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await settle();
    await expect(second).resolves.toBeNull();
    expect(dialog()).toBeNull();
  });

  it('answers an emptied prompt with the empty text, not with none', async () => {
    const answer = promptText('Node title', 'x');
    await settle();
    const field = screen.getByRole('textbox');
    fireEvent.change(field, { target: { value: '' } });
    fireEvent.submit((field as HTMLInputElement).form!);
    await settle();
    await expect(answer).resolves.toBe('');
  });

  it.each([
    ['Escape', (box: HTMLElement) => fireEvent.keyDown(box, { key: 'Escape' })],
    ['Cancel', () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' }))],
  ])('a confirmation answered by %s is not confirmed', async (_name, answerWith) => {
    const answer = confirmAction('Delete it?');
    await settle();
    expect(screen.getByRole('heading', { name: 'Confirm action' })).toBeTruthy();
    expect(screen.getByText('Delete it?')).toBeTruthy();
    answerWith(dialog()!);
    await settle();
    await expect(answer).resolves.toBe(false);
  });

  it('gives a confirmation Cancel the first focus and confirms only through Confirm', async () => {
    const answer = confirmAction('Sure?');
    await settle();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Confirm' }));
    await settle();
    await expect(answer).resolves.toBe(true);
  });

  it('keeps Tab and Shift+Tab inside the dialog, wrapping at both ends', async () => {
    const answer = promptText('Tags', '');
    await settle();
    const box = dialog()!;
    const field = screen.getByRole('textbox');
    const cancel = screen.getByRole('button', { name: 'Cancel' });
    const save = screen.getByRole('button', { name: 'Save' });
    fireEvent.keyDown(box, { key: 'Tab' });
    expect(document.activeElement).toBe(cancel);
    fireEvent.keyDown(box, { key: 'Tab' });
    expect(document.activeElement).toBe(save);
    fireEvent.keyDown(box, { key: 'Tab' });
    expect(document.activeElement).toBe(field);
    fireEvent.keyDown(box, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(save);
    fireEvent.keyDown(box, { key: 'Escape' });
    await settle();
    await expect(answer).resolves.toBeNull();
  });

  it('returns the focus to the control that had it, unless that control left the page', async () => {
    const opener = document.createElement('button');
    document.body.appendChild(opener);
    opener.focus();
    const kept = confirmAction('a');
    await settle();
    fireEvent.keyDown(dialog()!, { key: 'Escape' });
    await settle();
    await kept;
    expect(document.activeElement).toBe(opener);

    const gone = confirmAction('b');
    await settle();
    opener.remove();
    fireEvent.keyDown(dialog()!, { key: 'Escape' });
    await settle();
    await gone;
    expect(document.activeElement).toBe(document.body);
  });
});

describe('password prompt', () => {
  it('is a password field with the current-password hint', async () => {
    const answer = promptPassword('Password required');
    await settle();
    const field = dialog()!.querySelector('input')!;
    expect(field.type).toBe('password');
    expect(field.getAttribute('autocomplete')).toBe('current-password');
    fireEvent.change(field, { target: { value: 'secret' } });
    fireEvent.submit(field.form!);
    await settle();
    await expect(answer).resolves.toBe('secret');
  });

  it('never shows when aborted before its turn, and vanishes when aborted while shown', async () => {
    const ahead = confirmAction('ahead');
    const early = new AbortController();
    const skipped = promptPassword('never shown', early.signal);
    const late = new AbortController();
    const withdrawn = promptPassword('withdrawn', late.signal);
    await settle();
    early.abort();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await settle();
    await ahead;
    await expect(skipped).resolves.toBeNull();

    expect(screen.getByRole('heading', { name: 'withdrawn' })).toBeTruthy();
    late.abort();
    await settle();
    await expect(withdrawn).resolves.toBeNull();
    expect(dialog()).toBeNull();
  });
});
