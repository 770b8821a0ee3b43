// A package is read whole before anything in it is looked at (a book package
// parsed as one text, a MarginNote package unzipped from memory): its size
// bounds the memory an import takes.

/** The largest package file an import reads, or an export writes. */
export const maxPackageBytes = 1_073_741_824;
