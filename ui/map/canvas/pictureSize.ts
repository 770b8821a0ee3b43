// The size a picture of a card declares in its first bytes (PNG, GIF, JPEG),
// read from its data URL without decoding the picture itself.

export interface PictureSize {
  width: number;
  height: number;
}

/** Base64 characters read at most: a JPEG's size follows its metadata, which may run long. */
const headLength = 96 * 1024;

function headBytes(dataUrl: string): Uint8Array | null {
  const comma = dataUrl.indexOf(',');
  if (comma < 0 || !dataUrl.slice(0, comma).endsWith(';base64')) return null;
  let text = dataUrl.slice(comma + 1, comma + 1 + headLength);
  text = text.slice(0, text.length - (text.length % 4));
  try {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
    return bytes;
  } catch {
    return null;
  }
}

const isSize = (width: number, height: number): PictureSize | null =>
  width > 0 && height > 0 ? { width, height } : null;

function jpegSize(bytes: Uint8Array): PictureSize | null {
  let at = 2;
  while (at + 9 < bytes.length) {
    if (bytes[at] !== 0xff) return null;
    const marker = bytes[at + 1]!;
    // Fill bytes before a marker.
    if (marker === 0xff) {
      at += 1;
      continue;
    }
    const length = (bytes[at + 2]! << 8) | bytes[at + 3]!;
    const isFrame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
    if (isFrame) return isSize((bytes[at + 7]! << 8) | bytes[at + 8]!, (bytes[at + 5]! << 8) | bytes[at + 6]!);
    at += 2 + length;
  }
  return null;
}

/** Null for another kind of picture, or one whose size lies past the bytes read. */
export function pictureSize(dataUrl: string): PictureSize | null {
  const bytes = headBytes(dataUrl);
  if (!bytes || bytes.length < 24) return null;
  if (bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47) {
    const view = new DataView(bytes.buffer);
    return isSize(view.getUint32(16), view.getUint32(20));
  }
  if (bytes[0] === 0x47 && bytes[1] === 0x49 && bytes[2] === 0x46) {
    return isSize(bytes[6]! | (bytes[7]! << 8), bytes[8]! | (bytes[9]! << 8));
  }
  if (bytes[0] === 0xff && bytes[1] === 0xd8) return jpegSize(bytes);
  return null;
}
