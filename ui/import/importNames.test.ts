// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { acceptedFileTypes, cleanImportName, documentTitle, importRoad, isSupportedName } from './importNames';

describe('import names', () => {
  it.each([
    ['Notes.tervalon (2)', 'Notes.tervalon', true],
    ['Notes.TERVALON(12)', 'Notes.TERVALON', true],
    ['Notes.tervalon\t(3)', 'Notes.tervalon', true],
    ['Paper.pdf (2)', 'Paper.pdf (2)', false],
    ['Notes.tervalon (two)', 'Notes.tervalon (two)', false],
    ['Notes.tervalon (2) copy', 'Notes.tervalon (2) copy', false],
    ['README', 'README', false],
    ['.pdf', '.pdf', true],
    ['Paper.PDF', 'Paper.PDF', true],
    ['Book.Epub', 'Book.Epub', true],
    ['Archive.marginpkg', 'Archive.marginpkg', true],
    ['notes.txt', 'notes.txt', false],
    ['paper.pdf.txt', 'paper.pdf.txt', false],
  ])('%j is cleaned to %j; supported: %s', (name, cleaned, supported) => {
    expect(cleanImportName(name)).toBe(cleaned);
    expect(isSupportedName(name)).toBe(supported);
  });

  it.each([
    ['Study.MARGINPKG', 'marginpkg'],
    ['Backup.Tervalon', 'package'],
    ['Paper.pdf', 'document'],
    ['Novel.epub', 'document'],
  ] as const)('%s takes the %s road', (name, road) => {
    expect(importRoad(name)).toBe(road);
  });

  it.each([
    ['Paper.pdf', 'Paper'],
    ['Novel.EPUB', 'Novel'],
    ['.pdf', ''],
    ['Disguised.pdf.epub', 'Disguised.pdf'],
  ])('the title of %s is %j', (name, title) => {
    expect(documentTitle(name)).toBe(title);
  });

  it('offers the four extensions to the file input', () => {
    expect(acceptedFileTypes).toBe('.pdf,.epub,.tervalon,.marginpkg');
  });
});
