// @vitest-environment node
import { afterEach, describe, expect, it } from 'vitest';
import { installPromiseWithResolvers } from './promiseResolvers';

const original = Object.getOwnPropertyDescriptor(Promise, 'withResolvers');

afterEach(() => {
  if (original) Object.defineProperty(Promise, 'withResolvers', original);
  else delete (Promise as { withResolvers?: unknown }).withResolvers;
});

describe('Promise.withResolvers', () => {
  it('is added when missing, hidden from enumeration, and serves subclasses', async () => {
    delete (Promise as { withResolvers?: unknown }).withResolvers;
    installPromiseWithResolvers();
    const descriptor = Object.getOwnPropertyDescriptor(Promise, 'withResolvers');
    expect(descriptor).toMatchObject({ configurable: true, writable: true, enumerable: false });

    const { promise, resolve } = Promise.withResolvers<number>();
    resolve(5);
    await expect(promise).resolves.toBe(5);

    class Tracked<T> extends Promise<T> {}
    const rejected = Promise.withResolvers.call(Tracked);
    expect(rejected.promise).toBeInstanceOf(Tracked);
    rejected.reject(new Error('no'));
    await expect(rejected.promise).rejects.toThrow('no');
  });

  it('leaves an existing implementation untouched', () => {
    const existing = () => ({ promise: Promise.resolve(), resolve() {}, reject() {} });
    Object.defineProperty(Promise, 'withResolvers', { value: existing, configurable: true, writable: true });
    installPromiseWithResolvers();
    expect(Promise.withResolvers).toBe(existing);
  });
});
