// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { mapNode } from '../mapFixtures';
import { estimatedCardHeight } from './estimatedCardHeight';

const dataUrl = (type: string, bytes: number[]) =>
  `data:${type};base64,${Buffer.from(Uint8Array.from(bytes)).toString('base64')}`;
const png = (width: number, height: number) =>
  dataUrl('image/png', [
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52,
    ...[24, 16, 8, 0].map((shift) => (width >>> shift) & 0xff),
    ...[24, 16, 8, 0].map((shift) => (height >>> shift) & 0xff),
    8, 2, 0, 0, 0,
  ]);
describe('the height of a card not drawn yet', () => {
  const plain = estimatedCardHeight(mapNode('plain', null));

  it('is a whole number, never under the least height', () => {
    expect(plain).toBe(92);
    for (const node of [
      mapNode('n', null, 0, { note: 'x'.repeat(61) }),
      mapNode('p', null, 0, { image: png(333, 100) }),
      mapNode('t', null, 0, { tags: ['alpha', 'beta', 'gamma'] }),
    ]) {
      expect(Number.isInteger(estimatedCardHeight(node))).toBe(true);
      expect(estimatedCardHeight(node)).toBeGreaterThanOrEqual(92);
    }
  });

  it('grows with what the card shows, up to its clamps', () => {
    const withNote = (note: string) => estimatedCardHeight(mapNode('n', null, 0, { note }));
    expect(withNote('one line')).toBeGreaterThan(plain);
    expect(withNote('x'.repeat(40))).toBe(withNote('one line') + 15);
    expect(withNote('a\nb\nc')).toBe(withNote('x'.repeat(400)));
    expect(withNote('a\nb\nc\nd\ne')).toBe(withNote('a\nb\nc'));

    const tags = (count: number) =>
      estimatedCardHeight(mapNode('t', null, 0, { tags: Array.from({ length: count }, (_, n) => `tag${n}`) }));
    expect(tags(12)).toBeGreaterThan(tags(1));

    const picture = (image: string) => estimatedCardHeight(mapNode('p', null, 0, { image }));
    // A wide picture is shown lower; a tall one at the clamp, as one of unknown size.
    expect(picture(png(408, 100))).toBeLessThan(picture(png(100, 400)));
    expect(picture(png(100, 400))).toBe(picture(dataUrl('image/webp', Array(32).fill(1))));
    expect(estimatedCardHeight(mapNode('q', null, 0, { quote: 'said' }))).toBeGreaterThan(plain);
  });
});
