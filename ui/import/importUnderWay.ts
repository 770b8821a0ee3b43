// The name of the document being imported, kept while its import runs: a
// page loaded again after its process ended during an import says which
// import stopped (its copy in the host is removed with the page that asked).
import { workMark } from '../host/workMarks';

export const importUnderWay = workMark('tervalon-import-under-way');
