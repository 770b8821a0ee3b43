import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { hugePng, pictureUrl } from '../../e2e/fixtures/huge-pictures.mjs';
import { svgUrl, useBomb } from '../../e2e/fixtures/picture-bombs.mjs';
import { AccountAvatar } from './AccountAvatar';

afterEach(cleanup);

const avatarOf = (container: HTMLElement) => container.querySelector('.account-avatar')!;

describe('AccountAvatar', () => {
  it.each([
    ['a name', 'ada', 'A'],
    ['a name with spaces around it', '  émile ', 'É'],
    ['an emoji of one code point', '😀 Smile', '😀'],
    ['a name of letters outside Latin', 'ælfred', 'Æ'],
  ])('without a picture, %s gives its first character upper-cased', (_case, name, initial) => {
    const { container } = render(<AccountAvatar name={name} />);
    expect(avatarOf(container).textContent).toBe(initial);
    expect(avatarOf(container).querySelector('svg')).toBeNull();
  });

  it.each([
    ['an e-mail address', 'ada@example.com'],
    ['an empty name', ''],
    ['blanks', '   '],
    ['no name', undefined],
  ])('%s gives the person outline', (_case, name) => {
    const { container } = render(<AccountAvatar name={name} />);
    expect(avatarOf(container).textContent).toBe('');
    expect(avatarOf(container).querySelector('svg')!.getAttribute('width')).toBe('22');
  });

  it('shows the picture without alternative text or referrer, hidden from assistive technology', () => {
    const { container } = render(<AccountAvatar url="https://img.test/a.png" name="Ada" />);
    const image = avatarOf(container).querySelector('img')!;
    expect(image!.getAttribute('src')).toBe('https://img.test/a.png');
    expect(image!.getAttribute('alt')).toBe('');
    expect(image!.getAttribute('referrerpolicy')).toBe('no-referrer');
    expect(avatarOf(container)!.getAttribute('aria-hidden')).toBe('true');
  });

  it('falls back when the picture fails, and tries a new address again', () => {
    const { container, rerender } = render(<AccountAvatar url="https://img.test/broken.png" name="Ada" />);
    fireEvent.error(avatarOf(container).querySelector('img')!);
    expect(avatarOf(container).textContent).toBe('A');

    rerender(<AccountAvatar url="https://img.test/broken.png" name="ada@example.com" />);
    expect(avatarOf(container).querySelector('svg')).not.toBeNull();

    rerender(<AccountAvatar url="https://img.test/other.png" name="Ada" />);
    expect(avatarOf(container).querySelector('img')!.getAttribute('src')).toBe('https://img.test/other.png');
  });

  it.each([
    ['a small PNG', pictureUrl(hugePng(64, 64)), true],
    ['a PNG of 20,000² pixels', pictureUrl(hugePng()), false],
    ['an SVG that repeats itself through uses', svgUrl(useBomb()), false],
  ])('a picture in a data address is shown only when the page may show it: %s', (_case, url, shown) => {
    const { container } = render(<AccountAvatar url={url} name="Ada" />);
    expect(avatarOf(container).querySelector('img') !== null).toBe(shown);
    expect(avatarOf(container).textContent).toBe(shown ? '' : 'A');
  });
});
