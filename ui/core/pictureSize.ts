// The size a picture declares in its own bytes (PNG, GIF, JPEG, WebP), read
// from its data URL without decoding the picture, and whether the page may
// decode it. A picture of a few kilobytes can declare 20,000 × 20,000 pixels,
// and the page's engine holds every pixel it decodes: such a picture is shown
// as a plain placeholder instead, whoever made it.

export interface PictureSize {
  width: number;
  height: number;
}

/** The most pixels a picture may have and still be decoded: the PDF engine's bound for the pictures of a page. */
export const largestPicturePixels = 67_108_864;

const base64Digits = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const digitValue = new Int16Array(128).fill(-1);
for (let index = 0; index < base64Digits.length; index += 1) digitValue[base64Digits.charCodeAt(index)] = index;

/**
 * The bytes of a base64 data URL, decoded where they are read: a picture's
 * size lies in a few of its bytes, found by following lengths from its start,
 * and a whole picture of megabytes is never decoded to find them.
 */
class DataUrlBytes {
  readonly length: number;
  private readonly start: number;

  constructor(
    private readonly url: string,
    start: number,
  ) {
    this.start = start;
    let end = url.length;
    while (end > start && url[end - 1] === '=') end -= 1;
    this.length = Math.floor(((end - start) * 3) / 4);
  }

  /** The byte at `at`, or -1 past the end or where the text is not base64. */
  at(at: number): number {
    if (at < 0 || at >= this.length) return -1;
    const group = this.start + Math.floor(at / 3) * 4;
    let bits = 0;
    for (let index = 0; index < 4; index += 1) {
      const code = this.url.charCodeAt(group + index);
      const value = Number.isNaN(code) || code === 61 ? 0 : code < 128 ? digitValue[code]! : -1;
      if (value < 0) return -1;
      bits = (bits << 6) | value;
    }
    return (bits >> (16 - (at % 3) * 8)) & 0xff;
  }

  /** The unsigned number of `width` bytes from `at`, big-endian unless `little`; -1 when a byte is missing. */
  number(at: number, width: number, little = false): number {
    let value = 0;
    for (let index = 0; index < width; index += 1) {
      const byte = this.at(little ? at + width - 1 - index : at + index);
      if (byte < 0) return -1;
      value = value * 256 + byte;
    }
    return value;
  }

  matches(at: number, text: string): boolean {
    for (let index = 0; index < text.length; index += 1) if (this.at(at + index) !== text.charCodeAt(index)) return false;
    return true;
  }
}

function dataUrlBytes(dataUrl: string): DataUrlBytes | null {
  const comma = dataUrl.indexOf(',');
  if (comma < 0 || !/;base64$/i.test(dataUrl.slice(0, comma))) return null;
  return new DataUrlBytes(dataUrl, comma + 1);
}

const sizeOf = (width: number, height: number): PictureSize | null => (width > 0 && height > 0 ? { width, height } : null);

function pngSize(bytes: DataUrlBytes): PictureSize | null {
  // The first chunk is the header: its length, "IHDR", the width and the height.
  if (!bytes.matches(12, 'IHDR')) return null;
  return sizeOf(bytes.number(16, 4), bytes.number(20, 4));
}

/** The largest of the logical screen and every frame: an engine widens its screen to a frame larger than it. */
function gifSize(bytes: DataUrlBytes): PictureSize | null {
  let width = bytes.number(6, 2, true);
  let height = bytes.number(8, 2, true);
  const flags = bytes.at(10);
  if (width < 0 || height < 0 || flags < 0) return null;
  let at = 13 + (flags & 0x80 ? 3 << ((flags & 7) + 1) : 0);
  const skipBlocks = () => {
    for (let size = bytes.at(at); size > 0; size = bytes.at(at)) at += size + 1;
    return bytes.at(at) === 0 ? (at += 1) : -1;
  };
  for (;;) {
    const introducer = bytes.at(at);
    if (introducer === 0x3b || introducer < 0) break;
    if (introducer === 0x21) {
      at += 2;
      if (skipBlocks() < 0) break;
    } else if (introducer === 0x2c) {
      const left = bytes.number(at + 1, 2, true);
      const top = bytes.number(at + 3, 2, true);
      const frameWidth = bytes.number(at + 5, 2, true);
      const frameHeight = bytes.number(at + 7, 2, true);
      const frameFlags = bytes.at(at + 9);
      if (frameFlags < 0) return null;
      width = Math.max(width, left + frameWidth);
      height = Math.max(height, top + frameHeight);
      at += 10 + (frameFlags & 0x80 ? 3 << ((frameFlags & 7) + 1) : 0) + 1;
      if (skipBlocks() < 0) break;
    } else {
      return null;
    }
  }
  return sizeOf(width, height);
}

function jpegSize(bytes: DataUrlBytes): PictureSize | null {
  let at = 2;
  while (at + 9 < bytes.length) {
    if (bytes.at(at) !== 0xff) return null;
    const marker = bytes.at(at + 1);
    // Fill bytes before a marker.
    if (marker === 0xff) {
      at += 1;
      continue;
    }
    const isFrame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
    if (isFrame) return sizeOf(bytes.number(at + 7, 2), bytes.number(at + 5, 2));
    const length = bytes.number(at + 2, 2);
    if (length < 2) return null;
    at += 2 + length;
  }
  return null;
}

function webpSize(bytes: DataUrlBytes): PictureSize | null {
  if (!bytes.matches(8, 'WEBP')) return null;
  if (bytes.matches(12, 'VP8X')) return sizeOf(bytes.number(24, 3, true) + 1, bytes.number(27, 3, true) + 1);
  if (bytes.matches(12, 'VP8L')) {
    if (bytes.at(20) !== 0x2f) return null;
    const bits = bytes.number(21, 4, true);
    return bits < 0 ? null : sizeOf((bits & 0x3fff) + 1, ((bits >>> 14) & 0x3fff) + 1);
  }
  if (bytes.matches(12, 'VP8 ')) return sizeOf(bytes.number(26, 2, true) & 0x3fff, bytes.number(28, 2, true) & 0x3fff);
  return null;
}

/** Null for another kind of picture, one not held in the URL as base64, or one whose size cannot be read. */
export function pictureSize(dataUrl: string): PictureSize | null {
  const bytes = dataUrlBytes(dataUrl);
  if (!bytes) return null;
  // The engine goes by the bytes, whatever type the URL names.
  if (bytes.matches(0, '\x89PNG')) return pngSize(bytes);
  if (bytes.matches(0, 'GIF8')) return gifSize(bytes);
  if (bytes.at(0) === 0xff && bytes.at(1) === 0xd8) return jpegSize(bytes);
  if (bytes.matches(0, 'RIFF')) return webpSize(bytes);
  return null;
}

/**
 * Whether the page may decode the picture: one of the kinds whose size is
 * read here, of at most `largestPicturePixels`. Any other (a kind not read
 * here, a size that cannot be read) is not decoded either.
 */
export function isShowablePicture(dataUrl: string): boolean {
  const size = pictureSize(dataUrl);
  return size !== null && size.width * size.height <= largestPicturePixels;
}
