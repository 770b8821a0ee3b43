// The name of the document being imported, kept while its import runs: a
// page loaded again after its process ended during an import says which
// import stopped (its copy in the host is removed with the page that asked).
// A page the reader leaves on purpose (a reload, a tab or the host's window
// closed) says so in a second mark: the import did not finish, and nothing
// stopped unexpectedly.
import { onLeftOnPurpose } from '../host/leftOnPurpose';
import { workMark } from '../host/workMarks';

export const importUnderWay = workMark('tervalon-import-under-way');
export const importLeftOnPurpose = workMark('tervalon-import-left');

/** Marks the import of `name` as under way; the function returned ends it, however it ended. */
export function markImportUnderWay(name: string): () => void {
  importUnderWay.set(name);
  const stopListening = onLeftOnPurpose(() => importLeftOnPurpose.set(name));
  return () => {
    stopListening();
    importUnderWay.clear();
    importLeftOnPurpose.clear();
  };
}
