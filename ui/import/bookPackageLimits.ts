import { maxPackageBytes } from '../archives/packageBound';
import { translate } from '../l10n';
import type { ReadLimit } from './hostFiles';
import type { ImportRoad } from './importNames';

// The package file's own bound, which a MarginNote package's archive shares
// (archives/packageBound.ts). What its map may hold is the map's bounds
// (map/mapBounds.ts), the same for every road a map takes.

export { maxPackageBytes };

export const packageTooLarge = (): Error => new Error(translate('import.packageTooLarge'));

/** The export's refusal of a package the import would refuse by its size. */
export const packageTooLargeToExport = (): Error => new Error(translate('import.exportTooLarge'));

/** The host's copy of a picked package is refused by its size, before it is read back. */
export const packageReadLimit: ReadLimit = {
  maxBytes: maxPackageBytes,
  tooLarge: packageTooLarge,
};

/** A MarginNote package is read whole too, and held to the same size with words of its own. */
export const marginPackageReadLimit: ReadLimit = {
  maxBytes: maxPackageBytes,
  tooLarge: () => new Error(translate('import.marginTooLarge')),
};

/** The limit a picked file's road holds it to before it is read, if any. */
export function readLimitOf(road: ImportRoad): ReadLimit | undefined {
  if (road === 'package') return packageReadLimit;
  if (road === 'marginpkg') return marginPackageReadLimit;
  return undefined;
}

/**
 * The number of cards on the longest walk up from a card to its root, or
 * null when a walk meets a card twice (a cycle of parent links). Each card is
 * walked once: a walk stops at the first card whose depth is known.
 */
export function deepestChain<T>(cards: readonly T[], parentOf: (card: T) => T | undefined): number | null {
  const depths = new Map<T, number>();
  let deepest = 0;
  for (const start of cards) {
    const walked: T[] = [];
    const onWalk = new Set<T>();
    let current: T | undefined = start;
    while (current !== undefined && !depths.has(current)) {
      if (onWalk.has(current)) return null;
      onWalk.add(current);
      walked.push(current);
      current = parentOf(current);
    }
    let depth = current === undefined ? 0 : depths.get(current)!;
    for (let index = walked.length - 1; index >= 0; index -= 1) depths.set(walked[index]!, (depth += 1));
    deepest = Math.max(deepest, depth);
  }
  return deepest;
}
