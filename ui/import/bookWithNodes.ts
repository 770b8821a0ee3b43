// What a package importer hands the import pipeline: one book, its document
// in `bytes`, and every card of its map.
import type { Book, MapNode } from '../store/types';

export interface BookWithNodes {
  book: Book;
  nodes: MapNode[];
}
