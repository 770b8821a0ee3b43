// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { parseBinaryPlist } from './binaryPlist';
import { resolveKeyedArchive } from './keyedArchive';
import { Uid, writeBinaryPlist, writeKeyedArchive, type WritableValue } from '../../../e2e/fixtures/plist-writer.mjs';

/** The same plist with one trailer field replaced (offsets from the trailer's start). */
function withTrailer(plist: Uint8Array, at: number, value: number, width = 8): Uint8Array {
  const copy = plist.slice();
  const view = new DataView(copy.buffer);
  const start = copy.length - 32 + at;
  if (width === 1) view.setUint8(start, value);
  else view.setBigUint64(start, BigInt(value));
  return copy;
}

/** A list of `depth` lists, each holding the next one twice: 2^depth paths through shared objects. */
function doublingLists(depth: number): WritableValue {
  let inner: WritableValue = 'leaf';
  for (let i = 0; i < depth; i += 1) inner = [inner, inner];
  return inner;
}

describe('parseBinaryPlist', () => {
  it.each<[string, WritableValue]>([
    ['texts, UTF-16 texts and numbers', { name: 'Übung 漢字', count: 42, half: 0.5, big: 2 ** 53 - 1 }],
    ['booleans and null', [true, false, null]],
    ['data', new Uint8Array([1, 2, 3])],
    ['counts of 15 and more', { long: 'x'.repeat(300), list: Array.from({ length: 20 }, (_, i) => i) }],
  ])('reads %s', (_, value) => {
    expect(parseBinaryPlist(writeBinaryPlist(value))).toEqual(value);
  });

  it('reads UIDs, integer keys as their decimal text, and dictionaries without a prototype', () => {
    const plist = parseBinaryPlist(writeBinaryPlist({ ref: new Uid(7), __proto__: 'just a key' } as never));
    expect(Object.getPrototypeOf(plist)).toBeNull();
    expect({ ...(plist as object) }).toEqual({ ref: { UID: 7 } });
    // A hand-written dictionary { 12: "twelve" }: marker, key ref, value ref, then the two objects.
    const bytes = writeBinaryPlist({ k: 'twelve' });
    const integerKey = bytes.slice();
    integerKey.set([0x10, 12], bytes.indexOf(0x51 /* "k" */));
    expect(Object.keys(parseBinaryPlist(integerKey) as object)).toEqual(['12']);
  });

  it('decodes a shared object once and hands out the same value', () => {
    const shared = { rect: '{{1, 2}, {3, 4}}' };
    const list = parseBinaryPlist(writeBinaryPlist([shared, shared])) as unknown[];
    expect(list[0]).toBe(list[1]);
  });

  const valid = writeBinaryPlist({ a: [1, 2, 3], b: 'text' });
  const selfList: WritableValue[] = [];
  selfList.push(selfList);
  let deep: WritableValue = 'bottom';
  for (let i = 0; i < 101; i += 1) deep = [deep];
  it.each<[string, Uint8Array, string]>([
    ['"bplist00" and too few bytes after it', new TextEncoder().encode('bplist00' + 'x'.repeat(31)), 'Invalid binary plist'],
    ['another header', new TextEncoder().encode('bplist01' + 'x'.repeat(40)), 'Invalid binary plist'],
    ['a truncated file', valid.slice(0, valid.length - 5), 'Invalid plist'],
    ['more than 100,000 objects', withTrailer(valid, 8, 100_001), 'Invalid plist object table'],
    ['an offset table reaching into the trailer', withTrailer(valid, 24, valid.length - 33), 'Invalid plist object table'],
    ['a top object past the table', withTrailer(valid, 16, 999), 'Invalid plist reference'],
    ['a list that contains itself', writeBinaryPlist(selfList), 'Invalid plist reference'],
    ['nesting deeper than 100', writeBinaryPlist(deep), 'Invalid plist reference'],
    ['an object offset inside the header', withTrailer(withTrailer(valid, 6, 1, 1), 24, 8).fill(3, 8, 9), 'Invalid plist'],
    ['an integer above 2^53 - 1', writeBinaryPlist(2 ** 53), 'Plist integer out of range'],
    ['an offset width of 9 bytes', withTrailer(valid, 6, 9, 1), 'Invalid plist'],
    ['an unknown object type', writeBinaryPlist('x').fill(0x70, 8, 9), 'Unsupported plist value'],
  ])('refuses %s', (_, bytes, message) => {
    expect(() => parseBinaryPlist(bytes)).toThrow(message);
  });

  it('refuses data whose length runs past the offset table', () => {
    const data = writeBinaryPlist(new Uint8Array(4));
    data[8] = 0x4e;
    expect(() => parseBinaryPlist(data)).toThrow('Invalid plist data bounds');
  });

  it('refuses a count of 15 not followed by an integer', () => {
    const text = writeBinaryPlist('x'.repeat(20));
    text[9] = 0x50;
    expect(() => parseBinaryPlist(text)).toThrow('Invalid plist length');
  });
});

describe('resolveKeyedArchive', () => {
  it('resolves a root list of two dictionaries into plain objects without classes', () => {
    const highlights = [
      { textSelLst: [{ rect: '{{10, 20}, {30, 40}}', pageNo: 3 }], note: null },
      { textSelLst: [{ rect: '{{1, 2}, {3, 4}}', pageNo: 4 }], note: 'two' },
    ];
    const resolved = resolveKeyedArchive(writeKeyedArchive(highlights)) as Record<string, unknown>[];
    expect(resolved.map((entry) => ({ ...entry, textSelLst: (entry.textSelLst as object[]).map((s) => ({ ...s })) }))).toEqual(highlights);
    expect(Object.getPrototypeOf(resolved[0])).toBeNull();
    expect(JSON.stringify(resolved)).not.toContain('$class');
  });

  it('reads rect values and strings of their own classes, UID 0 as null', () => {
    const archive = writeBinaryPlist({
      $top: { root: new Uid(1) },
      $objects: ['$null', { area: new Uid(2), label: new Uid(3), none: new Uid(0), $class: new Uid(4) }, { 'NS.rectval': '{{0, 0}, {5, 5}}' }, { 'NS.string': 'title' }, { $classname: 'X' }],
    });
    expect({ ...(resolveKeyedArchive(archive) as object) }).toEqual({ area: '{{0, 0}, {5, 5}}', label: 'title', none: null });
  });

  it('gives a plist that is no keyed archive back unchanged', () => {
    expect(resolveKeyedArchive(writeBinaryPlist([1, 'two']))).toEqual([1, 'two']);
  });

  it('resolves references that multiply at every level in linear time, keeping the shared values shared', () => {
    // Levels each naming the next twice: 2^30 and 2^90 paths, which a resolver without memory would walk.
    const resolved = resolveKeyedArchive(writeKeyedArchive(doublingLists(30) as never)) as unknown[];
    expect(resolved[0]).toBe(resolved[1]);
    const plain = resolveKeyedArchive(writeBinaryPlist(doublingLists(90))) as unknown[];
    expect(plain[0]).toBe(plain[1]);
  });

  it.each<[string, WritableValue, string]>([
    ['a UID past $objects', { $top: { root: new Uid(5) }, $objects: ['$null'] }, 'Invalid archive UID'],
    ['objects that refer to each other', { $top: { root: new Uid(1) }, $objects: ['$null', { next: new Uid(2) }, { next: new Uid(1) }] }, 'Invalid keyed archive'],
    ['a chain deeper than 100', { $top: { root: new Uid(1) }, $objects: ['$null', ...Array.from({ length: 120 }, (_, i) => ({ next: new Uid(i + 2) })), 'end'] }, 'Invalid keyed archive'],
  ])('refuses %s', (_, archive, message) => {
    expect(() => resolveKeyedArchive(writeBinaryPlist(archive))).toThrow(message);
  });
});
