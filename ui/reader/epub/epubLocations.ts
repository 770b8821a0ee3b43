// Locations (the book cut into runs of text) give the reading progress. They
// are made in a second book instance so that the displayed one stays free,
// and once per book while the app runs: a book opened again gets them at once.
import type { EpubBookInstance } from '../../documents/openEpub';

export const charactersPerLocation = 1600;

type SecondInstance = Pick<EpubBookInstance, 'ready' | 'locations' | 'destroy'>;

export async function loadEpubLocations(
  book: Pick<EpubBookInstance, 'locations'>,
  second: SecondInstance,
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

// The saved locations of the books opened so far, by the hash of their bytes;
// the oldest go first past a few dozen (a large book's are a few hundred KB).
const madeLocations = new Map<string, string>();
const booksRemembered = 32;

function remember(key: string, saved: string): void {
  madeLocations.delete(key);
  madeLocations.set(key, saved);
  for (const oldest of madeLocations.keys()) {
    if (madeLocations.size <= booksRemembered) break;
    madeLocations.delete(oldest);
  }
}

/**
 * The locations of the book whose bytes hash to `key`: the ones made at an
 * earlier opening, else made now in a second instance from `openSecond`
 * (which is opened only then). Without a key they are always made.
 */
export async function locateEpubBook(
  book: Pick<EpubBookInstance, 'locations'>,
  key: string | undefined,
  openSecond: () => Promise<SecondInstance>,
  isAlive: () => boolean,
): Promise<boolean> {
  const made = key ? madeLocations.get(key) : undefined;
  if (made !== undefined) {
    if (!isAlive()) return false;
    book.locations.load(made);
    return true;
  }
  const ready = await loadEpubLocations(book, await openSecond(), isAlive);
  if (ready && key) remember(key, book.locations.save());
  return ready;
}

/** For tests: forgets the locations made so far. */
export function forgetEpubLocations(): void {
  madeLocations.clear();
}
