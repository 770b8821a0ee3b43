// The EPUB engine's front door: a book opened and held to its bounds, with the
// types of its rendition that the reader drives.
export { boundEpubBook, EpubPartTooLarge } from './epub/epubArchive';
export {
  compareCfi,
  openEpubInstance,
  type EpubBookInstance,
  type EpubContents,
  type EpubLocation,
  type EpubRendition,
} from './epub/epubEngine';
