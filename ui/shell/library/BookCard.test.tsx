import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { Book } from '../../store/types';
import { hugePng, pictureUrl } from '../../../e2e/fixtures/huge-pictures.mjs';
import { BookCard, type BookCardProps } from './BookCard';

const cloudBook: Book = {
  id: 'c',
  title: 'Cloud Atlas of Notes',
  filename: 'c.pdf',
  format: 'pdf',
  cover: '',
  sha256: '',
  size: 2_097_152,
  bytes: new ArrayBuffer(0),
  createdAt: 0,
  updatedAt: 0,
};
const localBook: Book = { ...cloudBook, id: 'l', title: 'Local Book', bytes: new ArrayBuffer(4), cover: pictureUrl(hugePng(240, 320)) };

function renderCard(props: Partial<BookCardProps> = {}) {
  const handlers = {
    onOpen: vi.fn(),
    onDownload: vi.fn(),
    onExport: vi.fn(),
    onDelete: vi.fn(),
    onRename: vi.fn(),
  };
  render(
    <div>
      <button type="button">outside</button>
      <BookCard item={localBook} status="Not started" downloading={false} {...handlers} {...props} />
    </div>,
  );
  return handlers;
}

const moreButton = (title: string) => screen.getByRole('button', { name: `More actions for ${title}` });
const menu = () => screen.queryByRole('dialog');

afterEach(cleanup);

describe('book card', () => {
  it('shows a cover of 20,000 × 20,000 pixels as the plain cover of its title, never as an image', () => {
    renderCard({ item: { ...localBook, cover: pictureUrl(hugePng()) } });
    expect(screen.queryByRole('img', { name: 'Cover of Local Book' })).toBeNull();
    expect(document.querySelector('img')).toBeNull();
    expect(document.querySelector('.book-cover-title')?.textContent).toBe('Local Book');
  });

  it('opens a local book from its main button and shows its cover, status and size', () => {
    const { onOpen } = renderCard();
    expect(screen.getByRole('img', { name: 'Cover of Local Book' })).toBeTruthy();
    expect(screen.getByText('Not started · 2.0MB')).toBeTruthy();
    expect(screen.getByText('Continue reading')).toBeTruthy();
    fireEvent.click(document.querySelector('.book-open')!);
    expect(onOpen).toHaveBeenCalledTimes(1);
    expect(menu()).toBeNull();
  });

  it('opens the menu for a cloud book, offering the download and no export', () => {
    const { onOpen } = renderCard({ item: cloudBook });
    expect(screen.getByText('Cloud book')).toBeTruthy();
    fireEvent.click(document.querySelector('.book-open')!);
    expect(onOpen).not.toHaveBeenCalled();
    expect(menu()?.getAttribute('aria-label')).toBe('Actions for Cloud Atlas of Notes');
    const download = screen.getByRole('button', { name: 'Download to this device' }) as HTMLButtonElement;
    expect(download.disabled).toBe(false);
    expect((screen.getByRole('button', { name: 'Export book' }) as HTMLButtonElement).disabled).toBe(true);
    expect(document.activeElement).toBe(download);
    expect(document.querySelector('.book-card')!.classList.contains('book-card-menu-open')).toBe(true);
  });

  it('says "Downloading…" on the card and in the disabled menu entry while downloading', () => {
    renderCard({ item: cloudBook, downloading: true });
    fireEvent.click(moreButton(cloudBook.title));
    const entry = screen.getByRole('button', { name: 'Downloading…' }) as HTMLButtonElement;
    expect(entry.disabled).toBe(true);
    expect(screen.getAllByText('Downloading…')).toHaveLength(2);
    // The first enabled entry takes the focus when the download is not available.
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Rename book' }));
  });

  it('focuses the first enabled entry of a local book and marks the button expanded', () => {
    renderCard();
    const more = moreButton('Local Book');
    expect(more.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(more);
    expect(more.getAttribute('aria-expanded')).toBe('true');
    expect((screen.getByRole('button', { name: 'On this device' }) as HTMLButtonElement).disabled).toBe(true);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Export book' }));
  });

  it('closes on Escape and gives the focus back to the menu button', () => {
    renderCard();
    fireEvent.click(moreButton('Local Book'));
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(moreButton('Local Book'));
  });

  it('closes on a pointer press or the focus moving outside the card, not inside it', () => {
    renderCard();
    fireEvent.click(moreButton('Local Book'));
    fireEvent.pointerDown(menu()!);
    expect(menu()).not.toBeNull();
    fireEvent.pointerDown(screen.getByRole('button', { name: 'outside' }));
    expect(menu()).toBeNull();

    fireEvent.click(moreButton('Local Book'));
    fireEvent.blur(document.activeElement!, { relatedTarget: moreButton('Local Book') });
    expect(menu()).not.toBeNull();
    fireEvent.blur(document.activeElement!, { relatedTarget: screen.getByRole('button', { name: 'outside' }) });
    expect(menu()).toBeNull();
  });

  it.each([
    ['Export book', 'onExport'],
    ['Rename book', 'onRename'],
    ['Delete book', 'onDelete'],
  ] as const)('"%s" closes the menu, refocuses its button, then runs %s', (label, handler) => {
    let focusedWhenRun: Element | null = null;
    const action = vi.fn(() => {
      focusedWhenRun = document.activeElement;
    });
    renderCard({ [handler]: action });
    fireEvent.click(moreButton('Local Book'));
    fireEvent.click(screen.getByRole('button', { name: label }));
    expect(action).toHaveBeenCalledTimes(1);
    expect(focusedWhenRun).toBe(moreButton('Local Book'));
    expect(menu()).toBeNull();
  });
});
