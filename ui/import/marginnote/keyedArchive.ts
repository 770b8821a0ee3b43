// A keyed archive inside a binary property list, resolved into plain lists,
// objects, texts and numbers. Each archived object is resolved once and its
// result shared by every reference to it: objects that refer to each other
// many times over stay linear work, and a loop of references fails at once.
import { emptyObject, parseBinaryPlist, type PlistObject, type PlistValue } from './binaryPlist';

const depthLimit = 100;

function isObject(value: PlistValue | undefined): value is PlistObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value) && !(value instanceof Uint8Array);
}

/** Present: neither missing, null, false, 0 nor the empty text. */
function has(object: PlistObject, member: string): boolean {
  const value = object[member];
  return value !== undefined && value !== null && value !== false && value !== 0 && value !== '';
}

function invalid(): Error {
  return new Error('Invalid keyed archive');
}

export function resolveKeyedArchive(bytes: Uint8Array): PlistValue {
  const top = parseBinaryPlist(bytes);
  if (!isObject(top) || !Array.isArray(top.$objects)) return top;
  const objects = top.$objects;
  const resolved = new Map<object, PlistValue>();
  const resolving = new Set<object>();

  function resolve(value: PlistValue, depth: number): PlistValue {
    if (depth > depthLimit) throw invalid();
    if (value === null || typeof value !== 'object' || value instanceof Uint8Array) return value;
    if (isObject(value) && typeof value.UID === 'number') {
      if (value.UID >= objects.length) throw new Error('Invalid archive UID');
      return value.UID === 0 ? null : resolve(objects[value.UID]!, depth + 1);
    }
    if (resolved.has(value)) return resolved.get(value)!;
    if (resolving.has(value)) throw invalid();
    resolving.add(value);
    const result = Array.isArray(value) ? value.map((element) => resolve(element, depth + 1)) : resolveObject(value, depth);
    resolving.delete(value);
    resolved.set(value, result);
    return result;
  }

  function resolveObject(object: PlistObject, depth: number): PlistValue {
    const keys = object['NS.keys'];
    const values = object['NS.objects'];
    if (Array.isArray(keys) && Array.isArray(values)) {
      const resolvedKeys = resolve(keys, depth + 1) as PlistValue[];
      const resolvedValues = resolve(values, depth + 1) as PlistValue[];
      const result = emptyObject();
      resolvedKeys.forEach((key, i) => {
        result[isObject(key) ? '[object Object]' : String(key)] = resolvedValues[i] ?? null;
      });
      return result;
    }
    for (const member of ['NS.objects', 'NS.rectval', 'NS.string']) {
      if (has(object, member)) return resolve(object[member]!, depth + 1);
    }
    const result = emptyObject();
    for (const member of Object.keys(object)) {
      if (member !== '$class') result[member] = resolve(object[member]!, depth + 1);
    }
    return result;
  }

  const archiveTop = top.$top;
  return isObject(archiveTop) ? resolve(archiveTop.root ?? null, 0) : null;
}
