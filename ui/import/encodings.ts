// Texts made from a document's bytes: base64 for the book package, and the
// package's file name.

// One conversion call per slice keeps the argument count within the platform's limit.
const base64Slice = 8192;

export function bytesToBase64(buffer: ArrayBuffer): string {
  const bytes = new Uint8Array(buffer);
  let binary = '';
  for (let start = 0; start < bytes.length; start += base64Slice) {
    binary += String.fromCharCode(...bytes.subarray(start, start + base64Slice));
  }
  return btoa(binary);
}

/** Throws the platform's decoding error for text that is not base64. */
export function base64ToBytes(text: string): ArrayBuffer {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return bytes.buffer;
}

const unsafeInFileNames = /[\\/:*?"<>|]/g;

function twoDigits(value: number): string {
  return String(value).padStart(2, '0');
}

/** The suggested name of a book package, stamped with the local time. */
export function packageFileName(title: string, date: Date = new Date()): string {
  const day = `${date.getFullYear()}${twoDigits(date.getMonth() + 1)}${twoDigits(date.getDate())}`;
  const time = `${twoDigits(date.getHours())}${twoDigits(date.getMinutes())}${twoDigits(date.getSeconds())}`;
  const milliseconds = String(date.getMilliseconds()).padStart(3, '0');
  return `${title.replace(unsafeInFileNames, '_')}_${day}_${time}_${milliseconds}.tervalon`;
}
