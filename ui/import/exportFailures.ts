// Why an export failed, in the reader's words. The host's file errors name a
// path and the system's code ("… with error: File too large (os error 27)"),
// which tell a reader nothing they can act on; the cause behind the code does,
// whether the package could not be written or the book's own file not read.
import { errorText } from '../host/errorText';
import { translate } from '../l10n';

export type WriteCause = 'diskFull' | 'fileTooLarge' | 'noPermission' | 'other';

/** The system's codes (Linux) behind a refused write, by what the reader can do about them. */
const causeOfCode: ReadonlyMap<number, WriteCause> = new Map([
  [28, 'diskFull'], // ENOSPC
  [122, 'diskFull'], // EDQUOT: the reader's share of the disk is used up
  [27, 'fileTooLarge'], // EFBIG: larger than the place's file system takes
  [13, 'noPermission'], // EACCES
  [1, 'noPermission'], // EPERM
  [30, 'noPermission'], // EROFS
]);

const messageOfCause: Readonly<Record<WriteCause, string>> = {
  diskFull: 'export.diskFull',
  fileTooLarge: 'export.fileTooLarge',
  noPermission: 'export.noPermission',
  other: 'export.writeFailed',
};

/** The system's code a host's file error ends in, if it carries one. */
function osErrorCode(error: unknown): number | undefined {
  const code = /\(os error (\d+)\)\s*$/.exec(errorText(error))?.[1];
  return code === undefined ? undefined : Number(code);
}

/** The cause of a failed write of the host's file plugin, from the system's code its text ends in. */
export function writeCause(error: unknown): WriteCause {
  return causeOfCode.get(osErrorCode(error) ?? -1) ?? 'other';
}

/** A failed write of the package where the reader chose to save it. */
export function packageWriteFailed(error: unknown): Error {
  return new Error(translate(messageOfCause[writeCause(error)]));
}

/** The codes behind a book file that is not there; any other refused read leaves it unreadable. */
const missingCodes: ReadonlySet<number> = new Set([
  2, // ENOENT
  20, // ENOTDIR: a folder on its way is a file now
]);

/** A failed read of the book's own file in the library, which the package carries. */
export function bookFileReadFailed(error: unknown): Error {
  const missing = missingCodes.has(osErrorCode(error) ?? -1);
  return new Error(translate(missing ? 'export.bookFileMissing' : 'export.bookFileUnreadable'));
}

/** The book's file holds other than the bytes its record describes: a package of it would be refused by every import. */
export function bookFileIncomplete(): Error {
  return new Error(translate('export.bookFileIncomplete'));
}
