// A page render can hang (a decode that never ends); the capture stops
// waiting after 30 s or when its reader goes away. The render itself runs on.

export const captureTimeoutMs = 30000;

export class ScreenshotTimeoutError extends Error {
  constructor() {
    super('Screenshot generation timed out');
    this.name = 'ScreenshotTimeoutError';
  }
}

export function captureAbortError(): Error {
  const error = new Error('Screenshot cancelled');
  error.name = 'AbortError';
  return error;
}

export function raceCapture<T>(render: Promise<T>, signal?: AbortSignal | null): Promise<T> {
  if (signal?.aborted) return Promise.reject(captureAbortError());
  return new Promise<T>((resolve, reject) => {
    const done = () => {
      clearTimeout(timer);
      signal?.removeEventListener('abort', onAbort);
    };
    const onAbort = () => {
      done();
      reject(captureAbortError());
    };
    const timer = setTimeout(() => {
      done();
      reject(new ScreenshotTimeoutError());
    }, captureTimeoutMs);
    signal?.addEventListener('abort', onAbort);
    render.then(
      (value) => {
        done();
        resolve(value);
      },
      (error: unknown) => {
        done();
        reject(error);
      },
    );
  });
}
