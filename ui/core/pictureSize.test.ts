// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { hugePng, pictureUrl } from '../../e2e/fixtures/huge-pictures.mjs';
import { isShowablePicture, pictureSize } from './pictureSize';

const dataUrl = (type: string, bytes: number[]) => `data:${type};base64,${Buffer.from(Uint8Array.from(bytes)).toString('base64')}`;
const le16 = (value: number) => [value & 0xff, value >> 8];
const le24 = (value: number) => [value & 0xff, (value >> 8) & 0xff, value >> 16];
const gif = (width: number, height: number, frames: [number, number][] = [[width, height]]) =>
  dataUrl('image/gif', [
    ...Buffer.from('GIF89a'), ...le16(width), ...le16(height), 0, 0, 0,
    // A comment extension, then each frame: its descriptor, the code size and one block of data.
    0x21, 0xfe, 3, 0x61, 0x62, 0x63, 0,
    ...frames.flatMap(([w, h]) => [0x2c, 0, 0, 0, 0, ...le16(w), ...le16(h), 0, 2, 2, 0x4c, 0x01, 0]),
    0x3b,
  ]);
// A comment segment before the frame header, as metadata stands before it.
const jpeg = (width: number, height: number, comment = 4) =>
  dataUrl('image/jpeg', [
    0xff, 0xd8, 0xff, 0xfe, (comment + 2) >> 8, (comment + 2) & 0xff, ...Array(comment).fill(0x61),
    0xff, 0xc0, 0, 17, 8, height >> 8, height & 0xff, width >> 8, width & 0xff, 3, ...Array(12).fill(0),
  ]);
const riff = (chunk: string, body: number[]) =>
  dataUrl('image/webp', [...Buffer.from('RIFF'), 0, 0, 0, 0, ...Buffer.from('WEBP'), ...Buffer.from(chunk), 0, 0, 0, 0, ...body]);
const webpExtended = (width: number, height: number) => riff('VP8X', [0, 0, 0, 0, ...le24(width - 1), ...le24(height - 1)]);
const webpLossless = (width: number, height: number) => {
  const bits = (width - 1) | ((height - 1) << 14);
  return riff('VP8L', [0x2f, bits & 0xff, (bits >>> 8) & 0xff, (bits >>> 16) & 0xff, (bits >>> 24) & 0xff, 0, 0]);
};
const webpLossy = (width: number, height: number) => riff('VP8 ', [0, 0, 0, 0x9d, 0x01, 0x2a, ...le16(width), ...le16(height)]);

describe('the size a picture declares', () => {
  it.each([
    ['PNG', pictureUrl(hugePng(640, 480)), { width: 640, height: 480 }],
    ['GIF', gif(300, 100), { width: 300, height: 100 }],
    ['GIF whose frame is larger than its screen', gif(10, 10, [[10, 10], [30_000, 40]]), { width: 30_000, height: 40 }],
    ['JPEG after a comment', jpeg(1200, 1800), { width: 1200, height: 1800 }],
    ['JPEG after 64 KB of metadata', jpeg(1200, 1800, 65_000), { width: 1200, height: 1800 }],
    ['WebP, extended', webpExtended(20_000, 20_000), { width: 20_000, height: 20_000 }],
    ['WebP, lossless', webpLossless(16_384, 9), { width: 16_384, height: 9 }],
    ['WebP, lossy', webpLossy(640, 480), { width: 640, height: 480 }],
    ['a PNG named a JPEG', pictureUrl(hugePng(8, 9)).replace('image/png', 'image/jpeg'), { width: 8, height: 9 }],
    ['another kind', dataUrl('image/bmp', [0x42, 0x4d, ...Array(30).fill(1)]), null],
    ['no base64', 'data:image/png,abc', null],
    ['bytes that are not base64', 'data:image/png;base64,@@@@', null],
    ['a JPEG cut before its frame', jpeg(10, 10).slice(0, 40), null],
  ])('%s', (_name, image, size) => {
    expect(pictureSize(image)).toEqual(size);
  });
});

describe('which pictures the page may decode', () => {
  it('not a PNG of 20,000 × 20,000 pixels that deflates to some 50 KB, read from its first bytes alone', () => {
    const png = hugePng();
    expect(png.length).toBeLessThan(64 * 1024);
    expect(isShowablePicture(pictureUrl(png))).toBe(false);
  });

  it.each([
    ['at the bound', pictureUrl(hugePng(8192, 8192)), true],
    ['one row past it', pictureUrl(hugePng(8192, 8193)), false],
    ['a GIF whose second frame is past it', gif(10, 10, [[10, 10], [20_000, 20_000]]), false],
    ['a WebP past it', webpExtended(20_000, 20_000), false],
    ['a kind whose size is not read', dataUrl('image/svg+xml', [...Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"/>')]), false],
    ['a small JPEG', jpeg(240, 320), true],
  ])('%s: %s', (_name, image, showable) => {
    expect(isShowablePicture(image)).toBe(showable);
  });
});
