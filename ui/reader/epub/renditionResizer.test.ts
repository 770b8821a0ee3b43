// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { createRenditionResizer } from './renditionResizer';

describe('createRenditionResizer', () => {
  it('holds sizes until the first page shows, then applies only the latest', () => {
    const resize = vi.fn();
    const resizer = createRenditionResizer(resize);
    resizer.start({ width: 600, height: 800 });
    resizer.update(610, 800);
    resizer.update(640, 790);
    expect(resize).not.toHaveBeenCalled();
    resizer.locationReady();
    expect(resize.mock.calls).toEqual([[640, 790]]);
  });

  it('ignores a 1 px jitter, bad sizes, and everything before start and after stop', () => {
    const resize = vi.fn();
    const resizer = createRenditionResizer(resize);
    resizer.update(500, 500);
    resizer.locationReady();
    resizer.start({ width: 600, height: 800 });
    resizer.locationReady();
    resizer.update(601, 799);
    resizer.update(Number.NaN, 800);
    resizer.update(0, 800);
    expect(resize).not.toHaveBeenCalled();
    resizer.update(603, 800);
    expect(resize.mock.calls).toEqual([[603, 800]]);
    resizer.stop();
    resizer.update(900, 900);
    resizer.locationReady();
    expect(resize).toHaveBeenCalledTimes(1);
  });
});
