// An entry's name as the ZIP library (JSZip) gives it, so that the directory
// read by hand and the entries the library unpacks are looked up by the same
// name. The library takes a name's bytes from the local header, its flag and
// extra fields from the central one; the two headers' names agree in every
// entry the directory vouches for.
import { crc32 } from './crc32';

const utf8Flag = 0x0800;
const unicodePathField = 0x7075;

/**
 * The library's own UTF-8 decoder where Node's buffers are missing (every
 * page): malformed bytes give other characters than a standard decoder's,
 * so an old code page's name comes out differently from `TextDecoder`.
 */
const sequenceLengths = Uint8Array.from({ length: 256 }, (_, byte) =>
  byte === 254 ? 1 : byte >= 252 ? 6 : byte >= 248 ? 5 : byte >= 240 ? 4 : byte >= 224 ? 3 : byte >= 192 ? 2 : 1,
);

function lenientUtf8(bytes: Uint8Array): string {
  const units: number[] = [];
  let i = 0;
  while (i < bytes.length) {
    let c = bytes[i++]!;
    if (c < 0x80) {
      units.push(c);
      continue;
    }
    let length = sequenceLengths[c]!;
    if (length > 4) {
      units.push(0xfffd);
      i += length - 1;
      continue;
    }
    c &= length === 2 ? 0x1f : length === 3 ? 0x0f : 0x07;
    while (length > 1 && i < bytes.length) {
      c = (c << 6) | (bytes[i++]! & 0x3f);
      length -= 1;
    }
    if (length > 1) units.push(0xfffd);
    else if (c < 0x10000) units.push(c);
    else units.push(0xd800 | (((c - 0x10000) >> 10) & 0x3ff), 0xdc00 | ((c - 0x10000) & 0x3ff));
  }
  let text = '';
  for (let at = 0; at < units.length; at += 8192) text += String.fromCharCode(...units.slice(at, at + 8192));
  return text;
}

const standardUtf8 = new TextDecoder('utf-8');

/** The library decodes with Node's buffers wherever they exist (the unit tests), else with its own decoder. */
function libraryDecode(bytes: Uint8Array): string {
  const hasBuffers = typeof (globalThis as { Buffer?: unknown }).Buffer !== 'undefined';
  return hasBuffers ? standardUtf8.decode(bytes) : lenientUtf8(bytes);
}

/** The last field of that id among the extra fields, read the way the library reads them. */
function extraField(extra: Uint8Array, id: number): Uint8Array | null {
  const view = new DataView(extra.buffer, extra.byteOffset, extra.byteLength);
  let found: Uint8Array | null = null;
  let at = 0;
  while (at + 4 < extra.byteLength) {
    const length = view.getUint16(at + 2, true);
    if (view.getUint16(at, true) === id) found = extra.subarray(at + 4, at + 4 + length);
    at += 4 + length;
  }
  return found;
}

/**
 * An entry's name: its bytes as UTF-8 when flagged so; else the Unicode path
 * its extra fields carry (version 1, written for exactly these name bytes);
 * else its bytes as UTF-8 all the same.
 */
export function libraryEntryName(
  name: Uint8Array,
  flags: number,
  extra: Uint8Array,
): string {
  if (!(flags & utf8Flag)) {
    const path = extraField(extra, unicodePathField);
    if (path && path.byteLength >= 5 && path[0] === 1) {
      const recorded = new DataView(path.buffer, path.byteOffset, 5).getUint32(1, true);
      if (recorded === crc32(name)) return libraryDecode(path.subarray(5));
    }
  }
  return libraryDecode(name);
}
