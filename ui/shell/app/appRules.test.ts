// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setLanguage, translate } from '../../l10n';
import type { MapNode } from '../../store/types';
import { settle } from '../../testing/settle';
import { chooseBackStep, type BackState } from '../navigation/backStep';
import { AuthApiError } from '../../account/authApiError';
import { selectNode } from '../workspace/selectNode';
import { noticeFromError } from '../session/notice';
import { createPreInstallHook } from './preInstallHook';
import { screenName } from './screenName';

afterEach(() => setLanguage('en'));

describe('screen reports', () => {
  it.each([
    [{ signInOpen: true, signedIn: false, mode: 'signup', bookOpen: true }, 'signup'],
    [{ signInOpen: true, signedIn: false, mode: 'login', bookOpen: false }, 'login'],
    [{ signInOpen: true, signedIn: true, mode: 'signup', bookOpen: false }, 'account'],
    [{ signInOpen: false, signedIn: true, mode: 'login', bookOpen: true }, 'reader'],
    [{ signInOpen: false, signedIn: false, mode: 'signup', bookOpen: false }, 'shelf'],
  ] as const)('%o is reported as %s', (state, expected) => {
    expect(screenName(state)).toBe(expected);
  });
});

describe('notice from an error', () => {
  it('keeps the key of an account error so the notice follows the language', () => {
    const notice = noticeFromError(new AuthApiError('help.openFailed'));
    expect(notice).toEqual({ notice: 'Could not open the link. Please try again.', noticeKey: 'help.openFailed' });
    setLanguage('de');
    expect(translate(notice.noticeKey!)).not.toBe(notice.notice);
  });

  it('shows a plain error as it is, and something thrown that is no error as the service text', () => {
    expect(noticeFromError(new Error('disk full'))).toEqual({ notice: 'disk full', noticeKey: null });
    expect(noticeFromError('a bare text')).toEqual({
      notice: 'The account service is temporarily unavailable. Please try again later.',
      noticeKey: null,
    });
  });
});

describe('update guard', () => {
  it('refuses while an import or a sign-in runs, without waiting for edits', async () => {
    const flush = vi.fn(() => Promise.resolve());
    await expect(createPreInstallHook(true, flush)()).rejects.toThrow('Finish the current operation before installing');
    expect(flush).not.toHaveBeenCalled();
  });

  it('otherwise waits for the queued edits and fails with the last one', async () => {
    let written!: () => void;
    const hook = createPreInstallHook(false, () => new Promise<void>((resolve) => (written = resolve)));
    let done = false;
    const run = hook().then(() => (done = true));
    await settle();
    expect(done).toBe(false);
    written();
    await run;
    expect(done).toBe(true);
    await expect(createPreInstallHook(false, () => Promise.reject(new Error('edit failed')))()).rejects.toThrow('edit failed');
  });
});

describe('back action order', () => {
  const closed: BackState = {
    paletteOpen: false,
    noteOpen: false,
    nodeMenuOpen: false,
    settingsOpen: false,
    signInOpen: false,
    recovering: false,
    signup: false,
    bookOpen: false,
    ready: true,
    androidHost: false,
  };

  it.each([
    [{ paletteOpen: true, noteOpen: true, nodeMenuOpen: true, bookOpen: true }, 'palette'],
    [{ noteOpen: true, nodeMenuOpen: true }, 'note'],
    [{ nodeMenuOpen: true, settingsOpen: true }, 'nodeMenu'],
    [{ settingsOpen: true, signInOpen: true }, 'settings'],
    [{ signInOpen: true, recovering: true }, 'signIn'],
    [{ recovering: true, signup: true }, 'recovery'],
    [{ signup: true, bookOpen: true }, 'signup'],
    [{ bookOpen: true, androidHost: true }, 'closeBook'],
    [{ androidHost: true }, 'exitApp'],
    [{ androidHost: true, ready: false }, 'nothing'],
    [{}, 'nothing'],
  ] as const)('%o closes %s', (open, expected) => {
    expect(chooseBackStep({ ...closed, ...open })).toBe(expected);
  });
});

describe('selecting a card', () => {
  const excerpt = {
    id: 'n1',
    bookId: 'b',
    parentId: 'r',
    order: 0,
    title: 'q',
    createdAt: 0,
    updatedAt: 0,
    locator: { kind: 'pdf', page: 3, rects: [] },
  } as MapNode;

  it('brings the reader to an excerpt, opening a collapsed side to 40 and keeping a split as it is', () => {
    expect(selectNode(excerpt, 100, 5).jump).toEqual({
      mapWidth: 40,
      readerJump: { locator: excerpt.locator, nonce: 5 },
      mobileTab: 'reader',
    });
    expect(selectNode(excerpt, 0, 5).jump?.mapWidth).toBe(40);
    expect(selectNode(excerpt, 30, 5).jump?.mapWidth).toBe(30);
    expect(selectNode(excerpt, 30, 6).jump?.readerJump).not.toEqual(selectNode(excerpt, 30, 5).jump?.readerJump);
  });

  it('only selects a card without a place in the book', () => {
    expect(selectNode({ ...excerpt, locator: undefined }, 100, 5)).toEqual({ selectedNodeId: 'n1' });
  });
});
