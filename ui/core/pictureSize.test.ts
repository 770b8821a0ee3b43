import { describe, expect, it } from 'vitest';
import {
  animatedPng, dnlJpeg, hugePng, longDataPng, losslessWebp, lyingWebp, pictureUrl, progressiveJpeg, twoFrameJpeg,
} from '../../e2e/fixtures/huge-pictures.mjs';
import { isShowablePicture, isShowablePictureFile, pictureSize } from './pictureSize';

/** The URL's base64 broken into lines of `width`, as mail and editors break it. */
const overLines = (url: string, width: number, end = '\n') => {
  const comma = url.indexOf(',') + 1;
  return url.slice(0, comma) + (url.slice(comma).match(new RegExp(`.{1,${width}}`, 'g')) ?? []).join(end);
};
const svgUrl = (text: string) => `data:image/svg+xml,${encodeURIComponent(text)}`;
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
const frameHeader = (width: number, height: number, marker = 0xc0) => [0xff, marker, 0, 17, 8, height >> 8, height & 0xff, width >> 8, width & 0xff, 3, ...Array(12).fill(0)];
const jpegOf = (...parts: number[][]) => dataUrl('image/jpeg', [0xff, 0xd8, ...parts.flat()]);
/**
 * The picture that lied to a reader taking a length after every marker: two
 * restarts, whose bytes read as a length that lands inside the comment after
 * them, on a frame of 16 × 16 pixels; the decoder skips the restarts and the
 * comment, and takes the frame of 20,000 × 20,000 after it.
 */
function lyingJpeg(): string {
  const head = [0xff, 0xd0, 0xff, 0xd1];
  const landing = 2 + 2 + ((head[2]! << 8) | head[3]!);
  const comment = Array<number>(65_500).fill(0x61);
  comment.splice(landing - 10, 22, ...frameHeader(16, 16));
  return jpegOf(head, [0xff, 0xfe, (comment.length + 2) >> 8, (comment.length + 2) & 0xff, ...comment], frameHeader(20_000, 20_000));
}
const bmp = (header: number, width: number, height: number, compression = 0) => {
  const bytes = Buffer.alloc(14 + header + 4);
  bytes.write('BM', 0, 'latin1');
  bytes.writeUInt32LE(header, 14);
  if (header === 12) {
    bytes.writeUInt16LE(width, 18);
    bytes.writeUInt16LE(height, 20);
  } else {
    bytes.writeInt32LE(width, 18);
    bytes.writeInt32LE(height, 22);
    bytes.writeUInt32LE(compression, 30);
  }
  return dataUrl('image/bmp', [...bytes]);
};
const riff = (chunk: string, body: number[]) =>
  dataUrl('image/webp', [...Buffer.from('RIFF'), 0, 0, 0, 0, ...Buffer.from('WEBP'), ...Buffer.from(chunk), 0, 0, 0, 0, ...body]);
/** An animated WebP's canvas: its frames are not read. */
const webpExtended = (width: number, height: number) => riff('VP8X', [0x02, 0, 0, 0, ...le24(width - 1), ...le24(height - 1)]);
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
    ['WebP, extended and animated', webpExtended(20_000, 20_000), { width: 20_000, height: 20_000 }],
    ['WebP, extended around its picture', dataUrl('image/webp', [...lyingWebp(16)]), { width: 16, height: 16 }],
    ['WebP, extended, declaring 16 × 16 around a picture of 16,000²', dataUrl('image/webp', [...lyingWebp()]), null],
    ['WebP, lossless', webpLossless(16_384, 9), { width: 16_384, height: 9 }],
    ['WebP, lossy', webpLossy(640, 480), { width: 640, height: 480 }],
    ['a PNG named a JPEG', pictureUrl(hugePng(8, 9)).replace('image/png', 'image/jpeg'), { width: 8, height: 9 }],
    ['JPEG past two restarts and a comment holding a smaller frame', lyingJpeg(), { width: 20_000, height: 20_000 }],
    ['JPEG past fill bytes', jpegOf([0xff, 0xff, 0xff], frameHeader(300, 200)), { width: 300, height: 200 }],
    ['JPEG past bytes that are no marker and a stuffed zero', jpegOf([0x12, 0x34, 0xff, 0x00], frameHeader(300, 200)), { width: 300, height: 200 }],
    ['JPEG past TEM', jpegOf([0xff, 0x01], frameHeader(300, 200)), { width: 300, height: 200 }],
    ['JPEG whose first frame is progressive', jpegOf(frameHeader(5_000, 9_000, 0xc2), frameHeader(1, 1)), { width: 5_000, height: 9_000 }],
    ['JPEG whose frame comes after a second start', jpegOf([0xff, 0xd8], frameHeader(300, 200)), null],
    ['JPEG whose data comes before any frame', jpegOf([0xff, 0xda, 0, 2], frameHeader(300, 200)), null],
    ['BMP with the core header', bmp(12, 640, 480), { width: 640, height: 480 }],
    ['BMP stored top down', bmp(40, 20_000, -20_000), { width: 20_000, height: 20_000 }],
    ['BMP with the fifth header', bmp(124, 32, 16), { width: 32, height: 16 }],
    ['BMP holding a PNG', bmp(40, 16, 16, 5), null],
    ['base64 broken over lines', overLines(pictureUrl(hugePng(640, 480)), 10, '\r\n'), { width: 640, height: 480 }],
    ['base64 with escapes', pictureUrl(hugePng(640, 480)).replace(/A/g, '%41').replace(/\//g, '%2F'), { width: 640, height: 480 }],
    ['bytes escaped, not base64', `data:image/png,${[...hugePng(64, 48)].map((byte) => `%${byte.toString(16).padStart(2, '0')}`).join('')}`, { width: 64, height: 48 }],
    ['an SVG', svgUrl('<svg xmlns="http://www.w3.org/2000/svg" width="90000" height="90000"/>'), null],
    ['another kind', dataUrl('image/tiff', [0x49, 0x49, 0x2a, 0, ...Array(30).fill(1)]), null],
    ['no base64', 'data:image/png,abc', null],
    ['not a data URL', 'https://example.com/a.png', null],
    ['bytes that are not base64', 'data:image/png;base64,@@@@', null],
    ['a JPEG cut before its frame', jpeg(10, 10).slice(0, 40), null],
  ])('%s', (_name, image, size) => {
    expect(pictureSize(image)).toEqual(size);
  });
});

const svgWith = (inner: string) => `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">${inner}</svg>`;
const plainSvg = `<?xml version="1.0" encoding="UTF-8"?>${svgWith('<circle cx="5" cy="5" r="4" fill="#c33"/><text>&lt;&amp;&gt;</text>')}`;

describe('which pictures the page may show', () => {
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
    ['a kind whose size is not read', dataUrl('image/tiff', [0x49, 0x49, 0x2a, 0, ...Array(30).fill(1)]), false],
    ['a small JPEG', jpeg(240, 320), true],
    ['the JPEG that lied', lyingJpeg(), false],
    ['a small BMP', bmp(40, 64, 64), true],
    ['a BMP past it', bmp(40, 20_000, -20_000), false],
    ['an SVG, as text', svgUrl(plainSvg), true],
    ['an SVG, in base64', dataUrl('image/svg+xml', [...Buffer.from(plainSvg)]), true],
    ['an SVG, in base64 over lines', overLines(dataUrl('image/svg+xml', [...Buffer.from(plainSvg)]), 20), true],
    ['an SVG carrying a picture', svgUrl(svgWith(`<image href="${pictureUrl(hugePng())}"/>`)), false],
    ['an SVG carrying a picture spelled with references', svgUrl(svgWith('<image href="&#100;at&#x61;:image/png;base64,AAAA"/>')), false],
    ['an SVG carrying a picture spelled with a line break', svgUrl(svgWith('<image href="da\nta:image/png;base64,AAAA"/>')), false],
    ['an SVG carrying a picture in its style, escaped', svgUrl(svgWith('<rect style="fill: url(\\64 ata:image/png;base64,AAAA)"/>')), false],
    ['an SVG with a document type', svgUrl(`<!DOCTYPE svg [<!ENTITY a "aaaa">]>${svgWith('<text>&a;</text>')}`), false],
    ['an SVG in another encoding', svgUrl(`<?xml version="1.0" encoding="UTF-16"?>${plainSvg}`), false],
    ['an SVG named a PNG', dataUrl('image/png', [...Buffer.from(plainSvg)]), false],
  ])('%s', (_name, image, showable) => {
    expect(isShowablePicture(image)).toBe(showable);
  });
});

describe("which of a book's own pictures the page may show", () => {
  it.each([
    ['a small PNG', hugePng(64, 64), 'image/png', true],
    ['a PNG past the bound', hugePng(), 'image/png', false],
    ['an SVG', Buffer.from(plainSvg), 'image/svg+xml', true],
    ['an SVG carrying a picture', Buffer.from(svgWith('<image href="data:image/png;base64,AAAA"/>')), 'image/svg+xml', false],
    ['an SVG of unknown type', Buffer.from(plainSvg), '', false],
  ])('%s', (_name, file, type, showable) => {
    expect(isShowablePictureFile(new Uint8Array(file), type)).toBe(showable);
  });
});

const bytesUrl = (type: string, bytes: Buffer) => `data:${type};base64,${bytes.toString('base64')}`;

describe('pictures of each kind whose decoding costs more than their size says', () => {
  // The bytes of each, as a card or a cover holds them and as a book's own file.
  it.each([
    ['a progressive JPEG at the bound of pixels, its coefficients besides', 'image/jpeg', progressiveJpeg(8192, 1, 3), false],
    ['a grey progressive JPEG at the bound in 500 scans', 'image/jpeg', progressiveJpeg(8192, 500, 1), false],
    ['a progressive JPEG of 2,048² in 3,000 scans of a few bytes', 'image/jpeg', progressiveJpeg(2048, 1000, 3), false],
    ['a progressive JPEG of 1,024² in ten scans, as photographs are', 'image/jpeg', progressiveJpeg(1024, 3, 3), true],
    ['a JPEG whose height is in a DNL marker after its data', 'image/jpeg', dnlJpeg(), false],
    ['a JPEG of 16 × 16 followed by a second frame of 16,000² (the decoder stops at the first)', 'image/jpeg', twoFrameJpeg(), true],
    ['a lossless WebP of 16,384² in 28 bytes', 'image/webp', losslessWebp(16_384, 16_384), false],
    ['a lossless WebP at the bound, in 28 bytes', 'image/webp', losslessWebp(), true],
    ['a WebP that declares 16 × 16 around 16,000²', 'image/webp', lyingWebp(), false],
    ['an animated PNG at the bound in 30 frames (its copy is of the first)', 'image/png', animatedPng(), true],
    ['a PNG of 16 × 16 whose data goes on for 16,000² more', 'image/png', longDataPng(), true],
  ])('%s', (_name, type, bytes, showable) => {
    expect([isShowablePicture(bytesUrl(type, bytes)), isShowablePictureFile(new Uint8Array(bytes), type)]).toEqual([showable, showable]);
  });
});
