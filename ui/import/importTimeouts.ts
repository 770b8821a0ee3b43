// What an import may spend on a document's engine: proving the document
// opens, then drawing its cover. Both the check and the cover read them, so
// they sit apart from either.
import { pageLimits, type CostLimits } from '../documents/openPdf';

/**
 * The open check: 30 s of the processor's time where the host measures it
 * (a busy machine makes the check slow, never a refusal), else a generous
 * allowance of the wall; and the memory the page may grow by meanwhile, as
 * much as while it draws a page.
 */
export const checkLimits: CostLimits = { processorMs: 30_000, grownBytes: pageLimits.grownBytes, wallMs: 5 * 60_000 };
export const coverTimeoutMs = 10_000;
