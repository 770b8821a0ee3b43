import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { PageInput } from './PageInput';
import { ZoomInput } from './ZoomInput';

afterEach(cleanup);

function type(field: HTMLElement, text: string, leaveWith?: string) {
  fireEvent.focus(field);
  fireEvent.change(field, { target: { value: text } });
  if (leaveWith) fireEvent.keyDown(field, { key: leaveWith });
  fireEvent.blur(field);
}

describe('zoom field', () => {
  function zoomField(value = 1) {
    const onChange = vi.fn();
    const view = render(<ZoomInput value={value} onChange={onChange} min={0.1} max={10} />);
    const field = screen.getByRole('textbox', { name: 'Zoom percentage' }) as HTMLInputElement;
    return { field, onChange, view };
  }

  it.each([
    ['250%', '250%', 2.5],
    [' 33.6 % ', '34%', 0.34],
    ['5', '10%', 0.1],
    ['2000', '1000%', 10],
    ['100', '100%', 1],
  ])('%j shows %s and gives %d', (typed, shown, value) => {
    const { field, onChange } = zoomField();
    type(field, typed);
    expect(field.value).toBe(shown);
    expect(onChange.mock.calls).toEqual([[value]]);
  });

  it.each(['-5', '1,5', '', 'abc', '5%%', '.5'])('%j restores the shown zoom and reports nothing', (typed) => {
    const { field, onChange } = zoomField(1.234);
    type(field, typed);
    expect(field.value).toBe('123%');
    expect(onChange).not.toHaveBeenCalled();
  });

  it('restores the old text on Escape without committing, keeps the focus, and keeps the key from the reader', () => {
    const { field, onChange } = zoomField();
    const reader = vi.fn();
    document.addEventListener('keydown', reader);
    field.focus();
    fireEvent.change(field, { target: { value: '300' } });
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(field.value).toBe('100%');
    expect(document.activeElement).toBe(field);
    expect(onChange).not.toHaveBeenCalled();
    expect(reader).not.toHaveBeenCalled();
    document.removeEventListener('keydown', reader);
  });

  it('commits on Enter by leaving the field, and follows a new zoom from outside', () => {
    const { field, onChange, view } = zoomField();
    field.focus();
    fireEvent.change(field, { target: { value: '150' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(document.activeElement).not.toBe(field);
    expect(onChange).toHaveBeenCalledWith(1.5);
    view.rerender(<ZoomInput value={Math.exp(-1)} onChange={onChange} />);
    expect(field.value).toBe('37%');
  });
});

describe('page field', () => {
  function pageField(value = 4) {
    const onChange = vi.fn();
    const view = render(<PageInput value={value} total={12} onChange={onChange} />);
    const field = screen.getByRole('textbox', { name: '页码' }) as HTMLInputElement;
    return { field, onChange, view };
  }

  it.each([
    ['3', 3],
    ['1e1', 10],
    [' 12 ', 12],
  ])('%j moves to page %d', (typed, page) => {
    const { field, onChange } = pageField();
    type(field, typed);
    expect(onChange.mock.calls).toEqual([[page]]);
    expect(field.value).toBe(String(page));
  });

  it.each(['0', '13', '2.5', 'abc', ''])('%j restores the current page', (typed) => {
    const { field, onChange } = pageField();
    type(field, typed);
    expect(onChange).not.toHaveBeenCalled();
    expect(field.value).toBe('4');
  });

  it.each(['Enter', 'Escape'])('%s leaves the field and commits', (key) => {
    const { field, onChange } = pageField();
    field.focus();
    fireEvent.change(field, { target: { value: '7' } });
    fireEvent.keyDown(field, { key });
    expect(document.activeElement).not.toBe(field);
    expect(onChange).toHaveBeenCalledWith(7);
  });

  it('follows the current page', () => {
    const { field, onChange, view } = pageField();
    view.rerender(<PageInput value={9} total={12} onChange={onChange} />);
    expect(field.value).toBe('9');
  });
});
