// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { createTextSizer, layOutAtSize, type TextSizeSteps } from './textSize';

/** Steps that record every call; each layout waits until `release` lets it end. */
function recordingSteps(shown: { place: string | null }) {
  const calls: string[] = [];
  const pending: (() => void)[] = [];
  let landing = 'epubcfi(/6/4!/4/2/1:0)';
  const steps: TextSizeSteps = {
    shownPlace: () => shown.place,
    layOut: (size) => {
      calls.push(`layOut ${size}`);
      return new Promise<void>((resolve) => pending.push(resolve));
    },
    show: async (place) => {
      calls.push(`show ${place}`);
      return landing;
    },
    settled: (size) => calls.push(`settled ${size}`),
  };
  return {
    steps,
    calls,
    land: (start: string) => {
      landing = start;
    },
    /** Ends the oldest layout still running and lets the sizer go on to its next step. */
    release: async () => {
      pending.shift()?.();
      await new Promise((resolve) => setTimeout(resolve, 0));
    },
  };
}

describe('createTextSizer', () => {
  it('lays out a burst size by size but shows the place from before the first once, for the last', async () => {
    const shown = { place: 'epubcfi(/6/4!/4/10/1:40)' };
    const run = recordingSteps(shown);
    const sizer = createTextSizer(100, run.steps);
    sizer.request(110);
    shown.place = 'epubcfi(/6/4!/4/8/1:0)'; // the engine shows another page while the text reflows
    sizer.request(120);
    sizer.request(130);
    await run.release();
    await run.release();
    expect(run.calls).toEqual(['layOut 110', 'layOut 130', 'show epubcfi(/6/4!/4/10/1:40)', 'settled 130']);
  });

  it('keeps the place through a series while the reader stays on the page shown for it, and takes a new one after a move', async () => {
    const shown = { place: 'epubcfi(/6/4!/4/10/1:40)' };
    const run = recordingSteps(shown);
    run.land('epubcfi(/6/4!/4/10/1:0)');
    const sizer = createTextSizer(100, run.steps);
    sizer.request(80);
    // The engine's own pages while the sizer runs, and the landing page reported late, are no move of the reader.
    sizer.relocated('epubcfi(/6/4!/4/6/1:0)');
    await run.release();
    sizer.relocated('epubcfi(/6/4!/4/10/1:0)');
    shown.place = 'epubcfi(/6/4!/4/10/1:0)';
    sizer.request(100);
    await run.release();
    sizer.relocated('epubcfi(/6/4!/4/12/1:0)');
    shown.place = 'epubcfi(/6/4!/4/12/1:0)';
    sizer.request(120);
    await run.release();
    expect(run.calls.filter((call) => call.startsWith('show'))).toEqual([
      'show epubcfi(/6/4!/4/10/1:40)',
      'show epubcfi(/6/4!/4/10/1:40)',
      'show epubcfi(/6/4!/4/12/1:0)',
    ]);
  });

  it('lays out without showing a place while none is shown, and does nothing for the size it has', async () => {
    const run = recordingSteps({ place: null });
    const sizer = createTextSizer(100, run.steps);
    sizer.request(100);
    expect(run.calls).toEqual([]);
    sizer.request(90);
    await run.release();
    expect(run.calls).toEqual(['layOut 90', 'settled 90']);
  });

  it('settles after a failed layout and lays out the next size; after stop it does nothing more', async () => {
    const settled = vi.fn();
    const layOut = vi.fn().mockRejectedValueOnce(new Error('gone')).mockResolvedValue(undefined);
    const show = vi.fn(async () => null);
    const sizer = createTextSizer(100, { shownPlace: () => 'epubcfi(/6/4!/4/2/1:0)', layOut, show, settled });
    sizer.request(110);
    await vi.waitFor(() => expect(settled).toHaveBeenCalledWith(110));
    sizer.request(120);
    await vi.waitFor(() => expect(settled).toHaveBeenCalledWith(120));
    expect(show).toHaveBeenCalledOnce();
    sizer.stop();
    sizer.request(130);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(layOut).toHaveBeenCalledTimes(2);
    expect(settled).toHaveBeenCalledTimes(2);
  });
});

describe('layOutAtSize', () => {
  it('sets the size, then has each shown document measured again, and again once the faces it asked for have loaded', async () => {
    const order: string[] = [];
    let fontsLoaded: () => void = () => undefined;
    const fonts = { ready: new Promise<void>((resolve) => (fontsLoaded = resolve)) };
    const contents = [1, 2].map((number) => ({
      document: { fonts } as unknown as Document,
      expand: () => order.push(`measure ${number}`),
    }));
    const rendition = {
      themes: { fontSize: (size: string) => order.push(`size ${size}`), default: () => undefined },
      getContents: () => contents as never,
    };
    const done = layOutAtSize(rendition, 130);
    expect(order).toEqual(['size 130%', 'measure 1', 'measure 2']);
    fontsLoaded();
    await done;
    expect(order).toEqual(['size 130%', 'measure 1', 'measure 2', 'measure 1', 'measure 2']);
  });
});
