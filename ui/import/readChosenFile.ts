// A file chosen in a plain browser's file input, read for the import
// pipeline. A book package past its limit is refused by its size, unread: the
// browser would otherwise hold all of it before the package's own checks run.
import { packageReadLimit } from './bookPackageLimits';
import { cleanImportName, importRoad } from './importNames';

export async function readChosenFile(file: Pick<File, 'name' | 'size' | 'arrayBuffer'>): Promise<ArrayBuffer> {
  if (importRoad(cleanImportName(file.name)) === 'package' && file.size > packageReadLimit.maxBytes) {
    throw packageReadLimit.tooLarge();
  }
  return file.arrayBuffer();
}
