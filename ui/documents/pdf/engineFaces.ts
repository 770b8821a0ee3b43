// The faces the engine adds to the page's fonts for a document's text are
// named after the document (`g_d3_f1`). The engine takes them away only once
// its worker answers the document's end; a document whose worker was ended
// first never hears that answer, and its faces, with their font data, would
// stay in the page for as long as it lives: one set for every book opened,
// growing with the pages read.

/** Takes the faces of the engine's document `docId` out of the page's fonts. */
export function forgetEngineFaces(docId: string, fonts: FontFaceSet | undefined = globalThis.document?.fonts): void {
  // Test pages stand in for the page's fonts with a part of the set only.
  if (typeof fonts?.forEach !== 'function') return;
  const prefix = `g_${docId}_`;
  const own: FontFace[] = [];
  fonts.forEach((face) => {
    if (face.family.replace(/^"/, '').startsWith(prefix)) own.push(face);
  });
  for (const face of own) fonts.delete(face);
}
