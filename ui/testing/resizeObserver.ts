// jsdom lays nothing out and has no ResizeObserver, which the map canvas's
// graph library needs. Every test gets this one, which never reports a size;
// the Vitest set-up loads it.

class SilentResizeObserver {
  observe(): void {}
  unobserve(): void {}
  disconnect(): void {}
}

if (typeof globalThis.ResizeObserver === 'undefined') {
  globalThis.ResizeObserver = SilentResizeObserver as unknown as typeof ResizeObserver;
}
