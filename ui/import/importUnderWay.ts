// The name of the document being imported, kept while its import runs: a
// page loaded again after its process ended during an import says which
// import stopped (its copy in the host is removed with the page that asked).
// A page the reader leaves on purpose (a reload, a browser tab closed) hears
// `pagehide` and says so in a second mark: the import did not finish, and
// nothing stopped unexpectedly. The host's window closes with no word to the
// page, so there only the first mark is left.
import { workMark } from '../host/workMarks';

export const importUnderWay = workMark('tervalon-import-under-way');
export const importLeftOnPurpose = workMark('tervalon-import-left');

/** Marks the import of `name` as under way; the function returned ends it, however it ended. */
export function markImportUnderWay(name: string): () => void {
  importUnderWay.set(name);
  const left = () => importLeftOnPurpose.set(name);
  globalThis.addEventListener?.('pagehide', left);
  return () => {
    globalThis.removeEventListener?.('pagehide', left);
    importUnderWay.clear();
    importLeftOnPurpose.clear();
  };
}
