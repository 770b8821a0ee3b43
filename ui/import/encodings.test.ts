// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { sha256Hex } from '../core/sha256';
import { base64ToBytes, bytesToBase64, packageFileName } from './encodings';

const text = (value: string) => new TextEncoder().encode(value).buffer as ArrayBuffer;
const list = (buffer: ArrayBuffer) => Array.from(new Uint8Array(buffer));

describe('hashes, base64 and package names', () => {
  it.each([
    ['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
    ['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
  ])('the SHA-256 of %j is lower-case hex', async (input, hex) => {
    await expect(sha256Hex(text(input))).resolves.toBe(hex);
  });

  const everyByte = Uint8Array.from({ length: 256 }, (_, index) => index);
  const longer = Uint8Array.from({ length: 3 * 8192 + 7 }, (_, index) => (index * 31) % 256);
  it.each([
    ['nothing', new Uint8Array(0), ''],
    ['one byte', Uint8Array.of(0xfb), '+w=='],
    ['two bytes', Uint8Array.of(0xff, 0xfe), '//4='],
    ['every byte value', everyByte, undefined],
    ['more than three conversion slices', longer, undefined],
  ])('%s survives a base64 round trip', (_case, bytes, encoded) => {
    const base64 = bytesToBase64(bytes.slice().buffer);
    if (encoded !== undefined) expect(base64).toBe(encoded);
    expect(base64).toMatch(/^[A-Za-z0-9+/]*={0,2}$/);
    expect(base64.length % 4).toBe(0);
    expect(list(base64ToBytes(base64))).toEqual(Array.from(bytes));
  });

  it('decodes text with white space and without its closing padding, and refuses other characters', () => {
    expect(list(base64ToBytes(' //4 '))).toEqual([0xff, 0xfe]);
    expect(base64ToBytes('').byteLength).toBe(0);
    expect(() => base64ToBytes('ab-_')).toThrow();
  });

  it.each([
    ['Notes', 'Notes_20250305_140709_045.tervalon'],
    ['a/b:c', 'a_b_c_20250305_140709_045.tervalon'],
    ['\\*?"<>|', '________20250305_140709_045.tervalon'],
    ['', '_20250305_140709_045.tervalon'],
    [' Spaced . title ', ' Spaced . title _20250305_140709_045.tervalon'],
  ])('a package of %j is named %j', (title, name) => {
    expect(packageFileName(title, new Date(2025, 2, 5, 14, 7, 9, 45))).toBe(name);
  });
});
