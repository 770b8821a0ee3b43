// How long an import waits on a document's engine: proving the document
// opens, then drawing its cover. Both the check and the cover read them, so
// they sit apart from either.
export const checkTimeoutMs = 30_000;
export const coverTimeoutMs = 10_000;
