// A file chosen in a plain browser's file input, read for the import
// pipeline. A package past its limit (a book package or a MarginNote one) is
// refused by its size, unread: the browser would otherwise hold all of it
// before the package's own checks run, or fail to read it with a word about
// permissions.
import { readLimitOf } from './bookPackageLimits';
import { cleanImportName, importRoad } from './importNames';

export async function readChosenFile(file: Pick<File, 'name' | 'size' | 'arrayBuffer'>): Promise<ArrayBuffer> {
  const limit = readLimitOf(importRoad(cleanImportName(file.name)));
  if (limit && file.size > limit.maxBytes) throw limit.tooLarge();
  return file.arrayBuffer();
}
