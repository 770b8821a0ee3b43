// Which files the interface offers and takes in, judged by name alone. The
// name also chooses the road of an import; the content decides a document's kind.

export const supportedExtensions = ['pdf', 'epub', 'tervalon', 'marginpkg'] as const;

/** The `accept` value of the browser's file input. */
export const acceptedFileTypes = supportedExtensions.map((extension) => `.${extension}`).join(',');

// A package saved twice by the system gets a copy counter after its extension.
const packageCopyCounter = /(\.tervalon)\s*\(\d+\)$/i;

export function cleanImportName(name: string): string {
  return name.replace(packageCopyCounter, '$1');
}

export function isSupportedName(name: string): boolean {
  const cleaned = cleanImportName(name);
  const dot = cleaned.lastIndexOf('.');
  if (dot < 0) return false;
  const extension = cleaned.slice(dot + 1).toLowerCase();
  return (supportedExtensions as readonly string[]).includes(extension);
}

export type ImportRoad = 'marginpkg' | 'package' | 'document';

/** The road of an already cleaned name. */
export function importRoad(cleanedName: string): ImportRoad {
  const lower = cleanedName.toLowerCase();
  if (lower.endsWith('.marginpkg')) return 'marginpkg';
  if (lower.endsWith('.tervalon')) return 'package';
  return 'document';
}

/** A document's title: its cleaned name without a final .pdf or .epub. */
export function documentTitle(cleanedName: string): string {
  return cleanedName.replace(/\.(pdf|epub)$/i, '');
}
