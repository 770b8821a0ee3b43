// Ending a book and its rendition, at whatever step of its opening a reader
// is closed.
import type { EpubBookInstance, EpubRendition } from '../../documents/openEpub';

/** What `closeEpub` reads of a rendition: the engine's view manager and its task queue. */
interface RenditionInternals {
  manager?: { stage?: unknown };
  q?: { clear(): void };
}

/**
 * Ends a book and its rendition, whenever it comes. The engine starts a
 * rendition and attaches it to its element one frame apart, and between the
 * two its own destroy throws (its view manager has no stage or container yet)
 * while the attachment stays queued: a reader closed in that frame took the
 * whole interface down with it. Such a rendition made nothing in the page;
 * its queued steps are dropped and the book no longer holds it.
 */
export function closeEpub(instance: EpubBookInstance | null, rendition: EpubRendition | null): void {
  const internals = rendition as unknown as RenditionInternals | null;
  if (internals && !internals.manager?.stage) {
    internals.q?.clear();
    if (instance) (instance as unknown as { rendition?: unknown }).rendition = undefined;
  } else {
    rendition?.destroy();
  }
  instance?.destroy();
}
