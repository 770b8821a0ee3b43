// Stage resizes reach the rendition only once its first page shows, only for
// the latest size of a burst, and never for a 1 px jitter.

export interface Size {
  width: number;
  height: number;
}

export interface RenditionResizer {
  start(size: Size): void;
  update(width: number, height: number): void;
  locationReady(): void;
  stop(): void;
}

export function createRenditionResizer(resize: (width: number, height: number) => void): RenditionResizer {
  let applied: Size | null = null;
  let pending: Size | null = null;
  let started = false;
  let located = false;

  const apply = () => {
    if (!started || !located || !pending) return;
    const next = pending;
    pending = null;
    if (applied && Math.abs(next.width - applied.width) <= 1 && Math.abs(next.height - applied.height) <= 1) return;
    applied = next;
    resize(next.width, next.height);
  };

  return {
    start(size) {
      applied = { ...size };
      pending = null;
      started = true;
      located = false;
    },
    update(width, height) {
      if (!started || !Number.isFinite(width) || !Number.isFinite(height) || width <= 0 || height <= 0) return;
      pending = { width, height };
      apply();
    },
    locationReady() {
      if (!started) return;
      located = true;
      apply();
    },
    stop() {
      started = false;
      located = false;
      pending = null;
    },
  };
}
