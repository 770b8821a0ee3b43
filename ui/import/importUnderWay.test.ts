import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, uninstallFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import { windowClosingChannel } from '../host/leftOnPurpose';
import { markImportUnderWay } from './importUnderWay';

const underWay = 'tervalon-import-under-way';
const left = 'tervalon-import-left';

describe('an import under way when its page goes', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    localStorage.clear();
    bridge = installFakeBridge();
  });
  afterEach(uninstallFakeBridge);

  it.each([
    ['reloaded or its tab closed', () => window.dispatchEvent(new Event('pagehide'))],
    ["in the host's window, closed", () => bridge.emit(windowClosingChannel, null)],
  ])('is marked as left on purpose when the page is %s, and only while it runs', (_way, leave) => {
    const end = markImportUnderWay('usrguide.pdf');
    expect(localStorage.getItem(left)).toBeNull();
    leave();
    expect(localStorage.getItem(left)).toBe('usrguide.pdf');
    end();
    expect([localStorage.getItem(underWay), localStorage.getItem(left)]).toEqual([null, null]);
    leave();
    expect(localStorage.getItem(left)).toBeNull();
  });

  it('keeps only the mark of the process, for a page whose process ends', () => {
    markImportUnderWay('usrguide.pdf');
    expect([localStorage.getItem(underWay), localStorage.getItem(left)]).toEqual(['usrguide.pdf', null]);
  });
});
