// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { fileWriteHeaders, invoke, listen } from './ipc';
import { isNativeHost } from './platform';

describe('outside the host', () => {
  it('has no bridge and rejects every call', async () => {
    expect(isNativeHost()).toBe(false);
    await expect(invoke('local_storage', {})).rejects.toThrow('local_storage needs the host');
    expect(listen('x', () => {})).toBeTypeOf('function');
  });
});

describe('fileWriteHeaders', () => {
  it('names the path and, when given, the options as JSON', () => {
    expect(fileWriteHeaders('/a b')).toEqual({ 'Tervalon-Path': '/a b' });
    expect(fileWriteHeaders('/a', { baseDir: 14 })).toEqual({ 'Tervalon-Path': '/a', 'Tervalon-Options': '{"baseDir":14}' });
  });
});
