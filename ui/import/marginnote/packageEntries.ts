// A package's entries sorted by what they hold: the notes database, the
// source documents in the order of the central directory, and other files.
import JSZip from 'jszip';
import { readCheckedEntry, readZipDirectory, type ZipDirectory } from '../../archives/zipArchive';

export interface PackageEntries {
  zip: JSZip;
  directory: ZipDirectory;
  databases: JSZip.JSZipObject[];
  sources: JSZip.JSZipObject[];
  others: number;
}

export async function openPackage(bytes: ArrayBuffer | Uint8Array): Promise<PackageEntries> {
  const directory = readZipDirectory(bytes);
  const zip = await JSZip.loadAsync(bytes);
  const entries: PackageEntries = { zip, directory, databases: [], sources: [], others: 0 };
  for (const entry of Object.values(zip.files)) {
    if (entry.dir || entry.name.startsWith('__MACOSX/')) continue;
    const lower = entry.name.toLowerCase();
    if (lower.endsWith('.marginnotes')) entries.databases.push(entry);
    else if (lower.endsWith('.pdf') || lower.endsWith('.epub')) entries.sources.push(entry);
    else entries.others += 1;
  }
  return entries;
}

export function readEntry(entries: PackageEntries, entry: JSZip.JSZipObject): Promise<Uint8Array> {
  return readCheckedEntry(entry, entries.directory);
}

export function isEpubName(name: string): boolean {
  return name.toLowerCase().endsWith('.epub');
}

/** The entry's name without its folders. */
export function baseName(name: string): string {
  return name.slice(name.lastIndexOf('/') + 1);
}
