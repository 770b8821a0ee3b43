// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { forgetEngineFaces } from './engineFaces';

function fontSet(families: string[]) {
  const faces = new Set(families.map((family) => ({ family })));
  const fonts = {
    forEach: (visit: (face: FontFace) => void) => faces.forEach((face) => visit(face as FontFace)),
    delete: (face: FontFace) => faces.delete(face),
  } as unknown as FontFaceSet;
  return { fonts, left: () => [...faces].map((face) => face.family) };
}

describe("forgetting a document's engine faces", () => {
  it.each([
    { docId: 'd1', families: ['g_d1_f1', '"g_d1_f2"', 'g_d1_s3', 'g_d10_f1', 'g_d2_f1', 'Tervalon fallback sans'], left: ['g_d10_f1', 'g_d2_f1', 'Tervalon fallback sans'] },
    { docId: 'd7', families: ['g_d1_f1'], left: ['g_d1_f1'] },
  ])('of $docId leaves $left', ({ docId, families, left }) => {
    const set = fontSet(families);
    forgetEngineFaces(docId, set.fonts);
    expect(set.left()).toEqual(left);
  });
});
