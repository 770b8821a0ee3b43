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

/** A picture's bytes, each read when asked for. */
interface PictureBytes {
  readonly length: number;
  /** The byte at `at`, or -1 past the end or where it cannot be read. */
  at(at: number): number;
}

/** The unsigned number of `width` bytes from `at`, big-endian unless `little`; -1 when a byte is missing. */
function numberAt(bytes: PictureBytes, at: number, width: number, little = false): number {
  let value = 0;
  for (let index = 0; index < width; index += 1) {
    const byte = bytes.at(little ? at + width - 1 - index : at + index);
    if (byte < 0) return -1;
    value = value * 256 + byte;
  }
  return value;
}

function matchesAt(bytes: PictureBytes, at: number, text: string): boolean {
  for (let index = 0; index < text.length; index += 1) if (bytes.at(at + index) !== text.charCodeAt(index)) return false;
  return true;
}

/**
 * The bytes of a base64 data URL, decoded where they are read: a picture's
 * size lies in a few of its bytes, found by following lengths from its start,
 * and a whole picture of megabytes is never decoded to find them.
 */
class DataUrlBytes implements PictureBytes {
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
}

function dataUrlBytes(dataUrl: string): DataUrlBytes | null {
  const comma = dataUrl.indexOf(',');
  if (comma < 0 || !/;base64$/i.test(dataUrl.slice(0, comma))) return null;
  return new DataUrlBytes(dataUrl, comma + 1);
}

const sizeOf = (width: number, height: number): PictureSize | null => (width > 0 && height > 0 ? { width, height } : null);

function pngSize(bytes: PictureBytes): PictureSize | null {
  // The first chunk is the header: its length, "IHDR", the width and the height.
  if (!matchesAt(bytes, 12, 'IHDR')) return null;
  return sizeOf(numberAt(bytes, 16, 4), numberAt(bytes, 20, 4));
}

/** The largest of the logical screen and every frame: an engine widens its screen to a frame larger than it. */
function gifSize(bytes: PictureBytes): PictureSize | null {
  let width = numberAt(bytes, 6, 2, true);
  let height = numberAt(bytes, 8, 2, true);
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
      const left = numberAt(bytes, at + 1, 2, true);
      const top = numberAt(bytes, at + 3, 2, true);
      const frameWidth = numberAt(bytes, at + 5, 2, true);
      const frameHeight = numberAt(bytes, at + 7, 2, true);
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

function jpegSize(bytes: PictureBytes): PictureSize | null {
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
    if (isFrame) return sizeOf(numberAt(bytes, at + 7, 2), numberAt(bytes, at + 5, 2));
    const length = numberAt(bytes, at + 2, 2);
    if (length < 2) return null;
    at += 2 + length;
  }
  return null;
}

function webpSize(bytes: PictureBytes): PictureSize | null {
  if (!matchesAt(bytes, 8, 'WEBP')) return null;
  if (matchesAt(bytes, 12, 'VP8X')) return sizeOf(numberAt(bytes, 24, 3, true) + 1, numberAt(bytes, 27, 3, true) + 1);
  if (matchesAt(bytes, 12, 'VP8L')) {
    if (bytes.at(20) !== 0x2f) return null;
    const bits = numberAt(bytes, 21, 4, true);
    return bits < 0 ? null : sizeOf((bits & 0x3fff) + 1, ((bits >>> 14) & 0x3fff) + 1);
  }
  if (matchesAt(bytes, 12, 'VP8 ')) return sizeOf(numberAt(bytes, 26, 2, true) & 0x3fff, numberAt(bytes, 28, 2, true) & 0x3fff);
  return null;
}

function sizeOfBytes(bytes: PictureBytes): PictureSize | null {
  // The engine goes by the bytes, whatever type a URL names.
  if (matchesAt(bytes, 0, '\x89PNG')) return pngSize(bytes);
  if (matchesAt(bytes, 0, 'GIF8')) return gifSize(bytes);
  if (bytes.at(0) === 0xff && bytes.at(1) === 0xd8) return jpegSize(bytes);
  if (matchesAt(bytes, 0, 'RIFF')) return webpSize(bytes);
  return null;
}

/** Null for another kind of picture, one not held in the URL as base64, or one whose size cannot be read. */
export function pictureSize(dataUrl: string): PictureSize | null {
  const bytes = dataUrlBytes(dataUrl);
  return bytes && sizeOfBytes(bytes);
}

const isWithinBound = (size: PictureSize | null) => size !== null && size.width * size.height <= largestPicturePixels;

/**
 * Whether the page may decode the picture: one of the kinds whose size is
 * read here, of at most `largestPicturePixels`. Any other (a kind not read
 * here, a size that cannot be read) is not decoded either.
 */
export function isShowablePicture(dataUrl: string): boolean {
  return isWithinBound(pictureSize(dataUrl));
}

/** As `isShowablePicture`, for a picture's own bytes (a book's picture, before it is given to an image). */
export function isShowablePictureFile(file: Uint8Array): boolean {
  return isWithinBound(sizeOfBytes({ length: file.length, at: (at) => (at >= 0 && at < file.length ? file[at]! : -1) }));
}
