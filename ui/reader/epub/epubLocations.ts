// Locations (the book cut into runs of text) give the reading progress. They
// are made in a second book instance so that the displayed one stays free.
import type { EpubBookInstance } from './epubEngine';

export const charactersPerLocation = 1600;

export async function loadEpubLocations(
  book: Pick<EpubBookInstance, 'locations'>,
  second: Pick<EpubBookInstance, 'ready' | 'locations' | 'destroy'>,
  isAlive: () => boolean,
): Promise<boolean> {
  try {
    await second.ready;
    if (!isAlive()) return false;
    await second.locations.generate(charactersPerLocation);
    if (!isAlive()) return false;
    book.locations.load(second.locations.save());
    return true;
  } finally {
    second.destroy();
  }
}
