// What a data URL holds, read as the page's engine reads it: its media type,
// and its bytes after percent-decoding and, for base64, with white space
// dropped. A URL's bytes are decoded where they are read (a picture's size lies
// in a few of them), so a picture of megabytes is never decoded to find it.

/** A picture's bytes, each read when asked for. */
export interface PictureBytes {
  readonly length: number;
  /** The byte at `at`, or -1 past the end or where it cannot be read. */
  at(at: number): number;
}

export interface DataUrlPayload {
  /** Lower case, without parameters: "image/png". */
  mediaType: string;
  /** The charset parameter in lower case, or the empty text. */
  charset: string;
  bytes: PictureBytes;
}

const base64Digits = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const digitValue = new Int16Array(128).fill(-1);
for (let index = 0; index < base64Digits.length; index += 1) digitValue[base64Digits.charCodeAt(index)] = index;

class Base64Bytes implements PictureBytes {
  readonly length: number;

  constructor(
    private readonly text: string,
    private readonly start: number,
  ) {
    let end = text.length;
    while (end > start && text[end - 1] === '=') end -= 1;
    this.length = Math.floor(((end - start) * 3) / 4);
  }

  at(at: number): number {
    if (at < 0 || at >= this.length) return -1;
    const group = this.start + Math.floor(at / 3) * 4;
    let bits = 0;
    for (let index = 0; index < 4; index += 1) {
      const code = this.text.charCodeAt(group + index);
      const value = Number.isNaN(code) || code === 61 ? 0 : code < 128 ? digitValue[code]! : -1;
      if (value < 0) return -1;
      bits = (bits << 6) | value;
    }
    return (bits >> (16 - (at % 3) * 8)) & 0xff;
  }
}

export const arrayBytes = (file: Uint8Array): PictureBytes => ({
  length: file.length,
  at: (at) => (at >= 0 && at < file.length ? file[at]! : -1),
});

const percentEscape = /%[0-9a-f]{2}/i;

/** The URL's text after its comma as bytes: UTF-8 for any character beyond ASCII, `%xx` as its byte. */
function percentDecoded(text: string): Uint8Array {
  const encoded = new TextEncoder().encode(text);
  const bytes = new Uint8Array(encoded.length);
  let length = 0;
  const hex = (byte: number) => (byte >= 48 && byte <= 57 ? byte - 48 : (byte | 32) >= 97 && (byte | 32) <= 102 ? (byte | 32) - 87 : -1);
  for (let at = 0; at < encoded.length; at += 1) {
    const high = encoded[at] === 37 ? hex(encoded[at + 1] ?? -1) : -1;
    const low = high >= 0 ? hex(encoded[at + 2] ?? -1) : -1;
    if (low >= 0) {
      bytes[length++] = high * 16 + low;
      at += 2;
    } else {
      bytes[length++] = encoded[at]!;
    }
  }
  return bytes.subarray(0, length);
}

const asciiWhiteSpace = /[\t\n\f\r ]/g;

/** Null for a text that is not a data URL. */
export function dataUrlPayload(url: string): DataUrlPayload | null {
  if (!/^data:/i.test(url)) return null;
  const comma = url.indexOf(',');
  if (comma < 0) return null;
  const parameters = url.slice(5, comma).split(';').map((part) => part.trim().toLowerCase());
  const base64 = parameters.length > 1 && parameters[parameters.length - 1] === 'base64';
  if (base64) parameters.pop();
  const mediaType = parameters[0] ?? '';
  const charset = parameters.find((part) => part.startsWith('charset='))?.slice(8) ?? '';
  if (!base64) return { mediaType, charset, bytes: arrayBytes(percentDecoded(url.slice(comma + 1))) };
  // The usual URL, base64 alone, is read where it stands; one broken over lines or escaped is cleaned once.
  const body = url.slice(comma + 1);
  if (!percentEscape.test(body) && !/[\t\n\f\r ]/.test(body)) return { mediaType, charset, bytes: new Base64Bytes(url, comma + 1) };
  const cleaned = new TextDecoder('latin1').decode(percentDecoded(body)).replace(asciiWhiteSpace, '');
  return { mediaType, charset, bytes: new Base64Bytes(cleaned, 0) };
}

/** All the bytes, for a payload that is read whole (the text of an SVG picture); null when one cannot be read. */
export function payloadBytes(bytes: PictureBytes): Uint8Array | null {
  const whole = new Uint8Array(bytes.length);
  for (let at = 0; at < bytes.length; at += 1) {
    const byte = bytes.at(at);
    if (byte < 0) return null;
    whole[at] = byte;
  }
  return whole;
}
