import { translate } from '../l10n';
import type { ReadLimit } from './hostFiles';

// How much a book package may hold. The package is read as one text and
// parsed whole, so its size bounds the memory an import takes; the same
// bound as a MarginNote package keeps the two roads alike. No map a reader
// builds by hand comes near the card limit.
export const maxPackageBytes = 1_073_741_824;
export const maxPackageNodes = 100_000;

/** The host's copy of a picked package is refused by its size, before it is read back. */
export const packageReadLimit: ReadLimit = {
  maxBytes: maxPackageBytes,
  tooLarge: () => new Error(translate('import.packageTooLarge')),
};
