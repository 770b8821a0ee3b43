import type { Book } from './types';

/** Greatest `updatedAt` first; equal stamps keep the store's (ascending id) order. */
export function newestFirst<T extends Pick<Book, 'updatedAt'>>(books: T[]): T[] {
  return [...books].sort((a, b) => b.updatedAt - a.updatedAt);
}
