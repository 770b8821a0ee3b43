// The faces the engine adds to the page's fonts for a document's text are
// named after the document (`g_d3_f1`). The engine takes them away only once
// its worker answers the document's end; a document whose worker was ended
// first never hears that answer, and its faces, with their font data, would
// stay in the page for as long as it lives: one set for every book opened,
// growing with the pages read.

/** Each face the page's fonts hold, with its family as the page names it, unquoted. */
export function pageFaces(fonts: FontFaceSet | undefined = globalThis.document?.fonts): { face: FontFace; family: string }[] {
  const faces: { face: FontFace; family: string }[] = [];
  // A worker has no page fonts, and test pages stand in for them with a part of the set only.
  if (typeof fonts?.forEach !== 'function') return faces;
  fonts.forEach((face) => faces.push({ face, family: face.family.replace(/^"(.*)"$/, '$1') }));
  return faces;
}

/** Takes the faces of the engine's document `docId` out of the page's fonts. */
export function forgetEngineFaces(docId: string, fonts: FontFaceSet | undefined = globalThis.document?.fonts): void {
  const prefix = `g_${docId}_`;
  for (const { face, family } of pageFaces(fonts)) if (family.startsWith(prefix)) fonts!.delete(face);
}
