// The size a picture declares in its own bytes (PNG, GIF, JPEG, WebP, BMP),
// read from its data URL the way the engine's decoders read it, without
// decoding the picture, and whether the page may show it. A picture of a few
// kilobytes can declare 20,000 × 20,000 pixels, and the page's engine holds
// every pixel it decodes: such a picture is shown as a plain placeholder
// instead, whoever made it. An SVG picture has no pixels of its own; it is
// drawn at the size it is shown, when what it carries passes `isShowableSvg`.
import { arrayBytes, dataUrlPayload, payloadBytes, type PictureBytes } from './dataUrlPayload';
import { isShowableSvg } from './svgPicture';

export interface PictureSize {
  width: number;
  height: number;
}

/** The most pixels a picture may have and still be decoded: the PDF engine's bound for the pictures of a page. */
export const largestPicturePixels = 67_108_864;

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

/** Markers that stand alone, without a length: the restarts and TEM. */
const isBareMarker = (marker: number) => (marker >= 0xd0 && marker <= 0xd7) || marker === 0x01;
/** SOF0 to SOF15, less DHT, JPG and DAC, which share their range. */
const isFrameMarker = (marker: number) => marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;

/**
 * Each marker as the decoder finds it, with the place after it: bytes before
 * a marker other than 0xFF are skipped (a scan's data among them), so are the
 * fill bytes 0xFF and a stuffed zero; a marker that stands alone has no length
 * to skip. Ends at a start or an end of the picture, or where a byte is missing.
 */
function* jpegMarkers(bytes: PictureBytes): Generator<{ marker: number; at: number }> {
  let at = 2;
  for (;;) {
    let byte = bytes.at(at);
    while (byte >= 0 && byte !== 0xff) byte = bytes.at(++at);
    while (byte === 0xff) byte = bytes.at(++at);
    if (byte < 0) return;
    const marker = byte;
    at += 1;
    if (marker === 0x00 || isBareMarker(marker)) continue;
    yield { marker, at };
    if (marker === 0xd8 || marker === 0xd9) return;
    const length = numberAt(bytes, at, 2);
    if (length < 2) return;
    at += length;
  }
}

/**
 * As the decoder finds its frame: the first frame header is the picture's
 * size (the decoder reads no further before its data). A second start of the
 * picture, its end or its data before any frame leaves no size.
 */
function jpegSize(bytes: PictureBytes): PictureSize | null {
  for (const { marker, at } of jpegMarkers(bytes)) {
    if (marker === 0xd8 || marker === 0xd9 || marker === 0xda) return null;
    if (isFrameMarker(marker)) return sizeOf(numberAt(bytes, at + 5, 2), numberAt(bytes, at + 3, 2));
  }
  return null;
}

/** The components of the first frame and the scans of the picture, read to its end. */
function jpegScans(bytes: PictureBytes): { components: number; scans: number } {
  let components = 0;
  let scans = 0;
  for (const { marker, at } of jpegMarkers(bytes)) {
    if (isFrameMarker(marker) && components === 0) components = Math.max(1, bytes.at(at + 7));
    else if (marker === 0xda) scans += 1;
  }
  return { components, scans };
}

/** Bytes of the pixels a decoder makes, each pixel four. */
const largestDecodedBytes = largestPicturePixels * 4;
/** Passes over a picture's pixels that the decoding of a JPEG's scans may make: a photograph's progressive scans are some ten. */
const largestScanWork = largestPicturePixels * 16;

/**
 * A JPEG of one scan is decoded as it streams in. One of more scans (a
 * progressive picture, or one whose components come one after another) is
 * decoded from every coefficient of the picture, two bytes for each component
 * of each pixel, kept besides the pixels while the scans come, and each scan
 * passes over them: a progressive JPEG at the bound of pixels grew Chromium's
 * page by 640 MiB, and a hundred scans of a few bytes each took 17 s.
 */
function isJpegWithinBound(bytes: PictureBytes, size: PictureSize): boolean {
  const pixels = size.width * size.height;
  const { components, scans } = jpegScans(bytes);
  if (scans <= 1) return pixels <= largestPicturePixels;
  return pixels * (4 + 2 * components) <= largestDecodedBytes && pixels * scans <= largestScanWork;
}

/**
 * The header's width and the height's magnitude (a negative height is a
 * picture stored top down). A BMP that holds a JPEG or a PNG is decoded to
 * that picture's own size, which is not read here.
 */
function bmpSize(bytes: PictureBytes): PictureSize | null {
  const header = numberAt(bytes, 14, 4, true);
  if (header === 12) return sizeOf(numberAt(bytes, 18, 2, true), numberAt(bytes, 20, 2, true));
  if (header < 16) return null;
  if (header >= 20) {
    const compression = numberAt(bytes, 30, 4, true);
    if (compression < 0 || compression === 4 || compression === 5) return null;
  }
  const width = numberAt(bytes, 18, 4, true);
  const height = numberAt(bytes, 22, 4, true);
  if (width < 0 || height < 0 || width >= 2 ** 31) return null;
  return sizeOf(width, height >= 2 ** 31 ? 2 ** 32 - height : height);
}

/** The size of a WebP's picture chunk at `at` (its fourCC), lossless or lossy; null for another chunk. */
function webpChunkSize(bytes: PictureBytes, at: number): PictureSize | null {
  if (matchesAt(bytes, at, 'VP8L')) {
    if (bytes.at(at + 8) !== 0x2f) return null;
    const bits = numberAt(bytes, at + 9, 4, true);
    return bits < 0 ? null : sizeOf((bits & 0x3fff) + 1, ((bits >>> 14) & 0x3fff) + 1);
  }
  if (matchesAt(bytes, at, 'VP8 ')) return sizeOf(numberAt(bytes, at + 14, 2, true) & 0x3fff, numberAt(bytes, at + 16, 2, true) & 0x3fff);
  return null;
}

/**
 * An extended WebP declares its canvas; a still one holds one picture, which
 * the decoder refuses unless it is the canvas's size, so a canvas that
 * differs from its picture (or a picture that is not found) leaves no size.
 */
function webpSize(bytes: PictureBytes): PictureSize | null {
  if (!matchesAt(bytes, 8, 'WEBP')) return null;
  if (!matchesAt(bytes, 12, 'VP8X')) return webpChunkSize(bytes, 12);
  const canvas = sizeOf(numberAt(bytes, 24, 3, true) + 1, numberAt(bytes, 27, 3, true) + 1);
  const animated = (bytes.at(20) & 0x02) !== 0;
  if (animated || !canvas) return canvas;
  for (let at = 30; at + 8 <= bytes.length; ) {
    if (matchesAt(bytes, at, 'VP8 ') || matchesAt(bytes, at, 'VP8L')) {
      const picture = webpChunkSize(bytes, at);
      return picture && picture.width === canvas.width && picture.height === canvas.height ? canvas : null;
    }
    const length = numberAt(bytes, at + 4, 4, true);
    if (length < 0) return null;
    at += 8 + length + (length % 2);
  }
  return null;
}

const isJpeg = (bytes: PictureBytes) => bytes.at(0) === 0xff && bytes.at(1) === 0xd8;

function sizeOfBytes(bytes: PictureBytes): PictureSize | null {
  // The engine goes by the bytes, whatever type a URL names.
  if (matchesAt(bytes, 0, '\x89PNG')) return pngSize(bytes);
  if (matchesAt(bytes, 0, 'GIF8')) return gifSize(bytes);
  if (isJpeg(bytes)) return jpegSize(bytes);
  if (matchesAt(bytes, 0, 'RIFF')) return webpSize(bytes);
  if (matchesAt(bytes, 0, 'BM')) return bmpSize(bytes);
  return null;
}

const svgType = 'image/svg+xml';

/**
 * An SVG, or a JPEG's scans, is read whole to be judged, and a map's layout
 * asks of each card's picture again: the last verdicts are kept, their
 * pictures' text within 8 Mi characters, so that the verdicts keep no book's
 * pictures alive; a picture of up to 2 Mi characters (a card's record holds
 * at most 1.5 M) is read whole once.
 */
const wholeVerdicts = new Map<string, boolean>();
const keptCharacters = 8 * 2 ** 20;
let verdictCharacters = 0;

function keptVerdict(dataUrl: string, judge: () => boolean): boolean {
  const kept = wholeVerdicts.get(dataUrl);
  if (kept !== undefined) return kept;
  const showable = judge();
  if (dataUrl.length > keptCharacters / 4) return showable;
  wholeVerdicts.set(dataUrl, showable);
  verdictCharacters += dataUrl.length;
  for (const url of wholeVerdicts.keys()) {
    if (verdictCharacters <= keptCharacters) break;
    wholeVerdicts.delete(url);
    verdictCharacters -= url.length;
  }
  return showable;
}

/** Null for another kind of picture, an SVG picture, or one whose size cannot be read. */
export function pictureSize(dataUrl: string): PictureSize | null {
  const payload = dataUrlPayload(dataUrl);
  return payload && payload.mediaType !== svgType ? sizeOfBytes(payload.bytes) : null;
}

/** Whether decoding the bytes stays within the bounds: its size read, its pixels and what a JPEG's scans hold. */
function isDecodable(bytes: PictureBytes): boolean {
  const size = sizeOfBytes(bytes);
  if (size === null || size.width * size.height > largestPicturePixels) return false;
  return !isJpeg(bytes) || isJpegWithinBound(bytes, size);
}

/**
 * Whether the page may show the picture: one of the kinds whose size is read
 * here, of at most `largestPicturePixels` (fewer for a JPEG of several scans),
 * or an SVG that carries no other picture and whose drawing is bounded. Any
 * other (a kind not read here, a size that cannot be read) is not decoded.
 */
export function isShowablePicture(dataUrl: string): boolean {
  const payload = dataUrlPayload(dataUrl);
  if (!payload) return false;
  if (payload.mediaType === svgType) {
    return keptVerdict(dataUrl, () => {
      const text = payloadBytes(payload.bytes);
      return text !== null && isShowableSvg(text, payload.charset);
    });
  }
  return isJpeg(payload.bytes) ? keptVerdict(dataUrl, () => isDecodable(payload.bytes)) : isDecodable(payload.bytes);
}

/** The size a picture's own bytes declare; null for an SVG or a size that cannot be read. */
export const pictureFileSize = (file: Uint8Array): PictureSize | null => sizeOfBytes(arrayBytes(file));

/** As `isShowablePicture`, for a picture's own bytes and media type (a book's picture, before it is given to an image). */
export function isShowablePictureFile(file: Uint8Array, mediaType = ''): boolean {
  if (mediaType.split(';')[0]!.trim().toLowerCase() === svgType) return isShowableSvg(file);
  return isDecodable(arrayBytes(file));
}
