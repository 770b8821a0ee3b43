// Binary property lists as the notes database stores them: every read is held
// inside the input, each object is decoded once, and dictionaries become
// objects without a prototype, so that a key such as "__proto__" is only a key.

export type PlistValue = null | boolean | number | string | Uint8Array | PlistValue[] | PlistObject;
export interface PlistObject {
  [key: string]: PlistValue;
}

const objectLimit = 100_000;
const depthLimit = 100;
const largestInteger = Number.MAX_SAFE_INTEGER;

export function emptyObject(): PlistObject {
  return Object.create(null) as PlistObject;
}

function readUnsigned(bytes: Uint8Array, at: number, width: number): number {
  if (width < 1 || width > 8 || at < 0 || at + width > bytes.length) throw new Error('Invalid plist bounds');
  let value = 0n;
  for (let i = 0; i < width; i += 1) value = (value << 8n) | BigInt(bytes[at + i]!);
  if (value > BigInt(largestInteger)) throw new Error('Plist integer out of range');
  return Number(value);
}

interface Trailer {
  offsetWidth: number;
  referenceWidth: number;
  count: number;
  top: number;
  tableAt: number;
}

function readTrailer(bytes: Uint8Array): Trailer {
  const at = bytes.length - 32;
  const trailer = {
    offsetWidth: bytes[at + 6]!,
    referenceWidth: bytes[at + 7]!,
    count: readUnsigned(bytes, at + 8, 8),
    top: readUnsigned(bytes, at + 16, 8),
    tableAt: readUnsigned(bytes, at + 24, 8),
  };
  if (trailer.count > objectLimit || trailer.tableAt + trailer.count * trailer.offsetWidth > at) {
    throw new Error('Invalid plist object table');
  }
  return trailer;
}

const header = 'bplist00';

function keyText(key: PlistValue): string {
  // An object without a prototype has no text of its own.
  if (typeof key === 'object' && key !== null && !Array.isArray(key) && !(key instanceof Uint8Array)) return '[object Object]';
  return String(key);
}

export function parseBinaryPlist(input: Uint8Array): PlistValue {
  const bytes = input;
  if (bytes.length < 40 || String.fromCharCode(...bytes.subarray(0, 8)) !== header) {
    throw new Error('Invalid binary plist');
  }
  const trailer = readTrailer(bytes);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const decoded = new Map<number, PlistValue>();
  const decoding = new Set<number>();

  const within = (start: number, length: number) => {
    if (start + length > trailer.tableAt) throw new Error('Invalid plist data bounds');
  };

  function countAt(marker: number, at: number): { count: number; start: number } {
    const field = marker & 0x0f;
    if (field !== 0x0f) return { count: field, start: at + 1 };
    const next = bytes[at + 1];
    if (next === undefined || next >> 4 !== 0x1) throw new Error('Invalid plist length');
    const width = 2 ** (next & 0x0f);
    return { count: readUnsigned(bytes, at + 2, width), start: at + 2 + width };
  }

  function references(start: number, count: number): number[] {
    within(start, count * trailer.referenceWidth);
    const list: number[] = [];
    for (let i = 0; i < count; i += 1) list.push(readUnsigned(bytes, start + i * trailer.referenceWidth, trailer.referenceWidth));
    return list;
  }

  function decodeAt(index: number, depth: number): PlistValue {
    if (index >= trailer.count || depth > depthLimit || decoding.has(index)) throw new Error('Invalid plist reference');
    if (decoded.has(index)) return decoded.get(index)!;
    const at = readUnsigned(bytes, trailer.tableAt + index * trailer.offsetWidth, trailer.offsetWidth);
    if (at < 8 || at >= trailer.tableAt) throw new Error('Invalid plist object offset');
    decoding.add(index);
    const value = decodeObject(at, depth);
    decoding.delete(index);
    decoded.set(index, value);
    return value;
  }

  function decodeObject(at: number, depth: number): PlistValue {
    const marker = bytes[at]!;
    const type = marker >> 4;
    const field = marker & 0x0f;
    switch (type) {
      case 0x0:
        return field === 9 ? true : field === 8 ? false : null;
      case 0x1:
        return readUnsigned(bytes, at + 1, 2 ** field);
      case 0x2:
      case 0x3: {
        const width = type === 0x3 ? 8 : 2 ** field;
        within(at + 1, width);
        if (width === 4) return view.getFloat32(at + 1);
        if (width === 8) return view.getFloat64(at + 1);
        return null;
      }
      case 0x4: {
        const { count, start } = countAt(marker, at);
        within(start, count);
        return bytes.slice(start, start + count);
      }
      case 0x5: {
        const { count, start } = countAt(marker, at);
        within(start, count);
        return new TextDecoder('utf-8').decode(bytes.subarray(start, start + count));
      }
      case 0x6: {
        const { count, start } = countAt(marker, at);
        within(start, count * 2);
        let text = '';
        for (let i = 0; i < count; i += 1) text += String.fromCharCode(view.getUint16(start + i * 2));
        return text;
      }
      case 0x8: {
        const uid = emptyObject();
        uid.UID = readUnsigned(bytes, at + 1, field + 1);
        return uid;
      }
      case 0xa: {
        const { count, start } = countAt(marker, at);
        return references(start, count).map((reference) => decodeAt(reference, depth + 1));
      }
      case 0xd: {
        const { count, start } = countAt(marker, at);
        const keys = references(start, count);
        const values = references(start + count * trailer.referenceWidth, count);
        const object = emptyObject();
        keys.forEach((key, i) => {
          object[keyText(decodeAt(key, depth + 1))] = decodeAt(values[i]!, depth + 1);
        });
        return object;
      }
      default:
        throw new Error('Unsupported plist value');
    }
  }

  return decodeAt(trailer.top, 0);
}
