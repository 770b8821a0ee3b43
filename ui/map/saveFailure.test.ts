// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { MapBoundError } from '../store/mapBounds';
import { saveFailureText } from './saveFailure';

const storageSpace = 'Could not save. Check storage space on this device.';

describe('the notice of a failed map edit', () => {
  it.each([
    ['a browser store out of quota', new DOMException('The quota has been exceeded.', 'QuotaExceededError'), storageSpace],
    ["the host's store on a full disk", new Error('database or disk is full'), storageSpace],
    ['the map bound', new MapBoundError('cards'), "This book's map has more than 20,000 cards."],
    ['a locked store', new Error('database is locked'), 'Could not save the change: database is locked'],
    ['a failure without words', new TypeError(''), 'Could not save the change: TypeError'],
  ])('names %s', (_cause, error, text) => {
    expect(saveFailureText(error)).toBe(text);
  });
});
