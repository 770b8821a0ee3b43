// Binary property lists for the tests, written the way Apple's writer lays
// them out: objects in order, then the offset table, then the 32-byte trailer.
// The same JavaScript object written twice is one object referred to twice,
// which is how the tests build shared and looping references.

export class Uid {
  constructor(readonly value: number) {}
}

export type WritableValue = null | boolean | number | string | Uint8Array | Uid | WritableValue[] | { [key: string]: WritableValue };

function sizeMarker(type: number, count: number): number[] {
  if (count < 15) return [(type << 4) | count];
  if (count < 256) return [(type << 4) | 15, 0x10, count];
  if (count < 65_536) return [(type << 4) | 15, 0x11, count >> 8, count & 0xff];
  return [(type << 4) | 15, 0x12, (count >>> 24) & 0xff, (count >> 16) & 0xff, (count >> 8) & 0xff, count & 0xff];
}

function bigEndian(value: number, width: number): number[] {
  const bytes: number[] = [];
  let rest = BigInt(value);
  for (let i = 0; i < width; i += 1) {
    bytes.unshift(Number(rest & 0xffn));
    rest >>= 8n;
  }
  return bytes;
}

export interface WriteOptions {
  referenceWidth?: number;
  offsetWidth?: number;
}

export function writeBinaryPlist(top: WritableValue, options: WriteOptions = {}): Uint8Array {
  const referenceWidth = options.referenceWidth ?? 2;
  const offsetWidth = options.offsetWidth ?? 4;
  const encoded: number[][] = [];
  const indexOf = new Map<object, number>();
  const scalars = new Map<string, number>();

  function add(value: WritableValue): number {
    if (value !== null && typeof value === 'object' && !(value instanceof Uid)) {
      const known = indexOf.get(value);
      if (known !== undefined) return known;
    } else {
      const key = value instanceof Uid ? `uid:${value.value}` : `${typeof value}:${String(value)}`;
      const known = scalars.get(key);
      if (known !== undefined) return known;
      const index = encoded.push([]) - 1;
      scalars.set(key, index);
      encoded[index] = scalar(value);
      return index;
    }
    const index = encoded.push([]) - 1;
    indexOf.set(value, index);
    if (value instanceof Uint8Array) {
      encoded[index] = [...sizeMarker(0x4, value.length), ...value];
    } else if (Array.isArray(value)) {
      const references = value.map(add);
      encoded[index] = [...sizeMarker(0xa, references.length), ...references.flatMap((r) => bigEndian(r, referenceWidth))];
    } else {
      const keys = Object.keys(value).map(add);
      const values = Object.values(value).map(add);
      encoded[index] = [...sizeMarker(0xd, keys.length), ...[...keys, ...values].flatMap((r) => bigEndian(r, referenceWidth))];
    }
    return index;
  }

  function scalar(value: null | boolean | number | string | Uid): number[] {
    if (value === null) return [0x00];
    if (value === true) return [0x09];
    if (value === false) return [0x08];
    if (value instanceof Uid) return [0x80 | 3, ...bigEndian(value.value, 4)];
    if (typeof value === 'number') {
      if (Number.isInteger(value) && value >= 0) return [0x13, ...bigEndian(value, 8)];
      const real = new DataView(new ArrayBuffer(8));
      real.setFloat64(0, value);
      return [0x23, ...new Uint8Array(real.buffer)];
    }
    if (/^[\x00-\x7f]*$/.test(value)) return [...sizeMarker(0x5, value.length), ...[...value].map((c) => c.charCodeAt(0))];
    const units: number[] = [];
    for (let i = 0; i < value.length; i += 1) units.push(value.charCodeAt(i) >> 8, value.charCodeAt(i) & 0xff);
    return [...sizeMarker(0x6, value.length), ...units];
  }

  const topIndex = add(top);
  const bytes = [...'bplist00'].map((c) => c.charCodeAt(0));
  const offsets: number[] = [];
  for (const object of encoded) {
    offsets.push(bytes.length);
    bytes.push(...object);
  }
  const tableAt = bytes.length;
  for (const offset of offsets) bytes.push(...bigEndian(offset, offsetWidth));
  bytes.push(0, 0, 0, 0, 0, 0, offsetWidth, referenceWidth);
  bytes.push(...bigEndian(encoded.length, 8), ...bigEndian(topIndex, 8), ...bigEndian(tableAt, 8));
  return Uint8Array.from(bytes);
}

type ArchiveInput = null | boolean | number | string | Uint8Array | ArchiveInput[] | { [key: string]: ArchiveInput };

/**
 * A keyed archive as MarginNote's highlights are stored: objects, lists and
 * dictionaries become `$objects` entries of their own, referred to by UID.
 */
export function writeKeyedArchive(root: ArchiveInput): Uint8Array {
  const objects: WritableValue[] = ['$null'];
  const seen = new Map<object, Uid>();
  const classOf = (name: string) => {
    const uid = new Uid(objects.length);
    objects.push({ $classname: name, $classes: [name, 'NSObject'] });
    return uid;
  };
  const arrayClass = classOf('NSArray');
  const dictionaryClass = classOf('NSDictionary');

  function archive(value: ArchiveInput): WritableValue {
    if (value === null) return new Uid(0);
    if (typeof value !== 'object' || value instanceof Uint8Array) {
      if (typeof value !== 'string') return value;
      const uid = new Uid(objects.length);
      objects.push(value);
      return uid;
    }
    const known = seen.get(value);
    if (known) return known;
    const uid = new Uid(objects.length);
    seen.set(value, uid);
    objects.push(null);
    objects[uid.value] = Array.isArray(value)
      ? { 'NS.objects': value.map(archive), $class: arrayClass }
      : { 'NS.keys': Object.keys(value).map(archive), 'NS.objects': Object.values(value).map(archive), $class: dictionaryClass };
    return uid;
  }

  const top = archive(root);
  return writeBinaryPlist({ $version: 100_000, $archiver: 'NSKeyedArchiver', $top: { root: top }, $objects: objects });
}
