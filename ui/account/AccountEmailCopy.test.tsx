import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { settle } from '../testing/settle';
import { AccountEmailCopy } from './AccountEmailCopy';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function deferred() {
  let resolve!: () => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<void>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

const status = () => screen.getByRole('status');
const copyButton = () => screen.getByRole('button', { name: 'Copy email address: ada@example.com' });

describe('AccountEmailCopy', () => {
  it('shows the address as a titled button and marks the primary line', () => {
    const { container } = render(<AccountEmailCopy email="ada@example.com" primary copy={async () => {}} />);
    expect(copyButton()!.textContent).toContain('ada@example.com');
    expect(copyButton()!.getAttribute('title')).toBe('Copy email address');
    expect((container.firstChild as Element).className).toBe('account-email-copy' + ' ' + 'is-primary');
    expect(status().textContent).toBe('');
  });

  it.each([
    ['succeeds', true, 'Copied'],
    ['fails', false, 'Copy failed'],
  ])('a copy that %s shows "%s" for 1.8 seconds', async (_case, works, text) => {
    vi.useFakeTimers();
    const copy = vi.fn(() => (works ? Promise.resolve() : Promise.reject(new Error('denied'))));
    render(<AccountEmailCopy email="ada@example.com" copy={copy} />);
    fireEvent.click(copyButton());
    await settle();
    expect(copy).toHaveBeenCalledWith('ada@example.com');
    expect(status().textContent).toContain(text);
    act(() => vi.advanceTimersByTime(1799));
    expect(status().textContent).toContain(text);
    act(() => vi.advanceTimersByTime(1));
    expect(status().textContent).toBe('');
  });

  it('a new address resets the status, and a press made before it reports nothing', async () => {
    const pending = deferred();
    const copy = vi.fn(() => pending.promise);
    const { rerender } = render(<AccountEmailCopy email="ada@example.com" copy={copy} />);
    fireEvent.click(copyButton());
    rerender(<AccountEmailCopy email="grace@example.com" copy={copy} />);
    pending.resolve();
    await settle();
    expect(status().textContent).toBe('');

    const first = deferred();
    copy.mockImplementation(() => first.promise);
    fireEvent.click(screen.getByRole('button', { name: 'Copy email address: grace@example.com' }));
    first.reject(new Error('denied'));
    await settle();
    expect(status().textContent).toContain('Copy failed');
    rerender(<AccountEmailCopy email="ada@example.com" copy={copy} />);
    expect(status().textContent).toBe('');
  });
});
