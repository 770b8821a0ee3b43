// Pictures of few bytes and many pixels that another device sent, in the real
// host: the library's cover and the map's cards show them as plain
// placeholders, never decoded, and the web process stays within 500 MiB of
// what it held before the pull (it took over 2 GB for one such picture). SVG
// pictures that repeat themselves without end (one call to the page took 19 s
// when the map drew one) show as placeholders alike.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { lyingJpeg } from '../fixtures/huge-pictures.mjs';
import { patternBomb, svgUrl, useBomb } from '../fixtures/picture-bombs.mjs';
import { hugePicturesRun, squarePictures } from './huge-pictures-flow.mjs';

const mebibyte = 2 ** 20;

const lying = `data:image/jpeg;base64,${lyingJpeg().toString('base64')}`;

const cases = [
  ['PNGs of 20,000 × 20,000 pixels', squarePictures(20_000)],
  // The JPEG lies to a reader that takes a length after every marker.
  ['a JPEG of 16,000 × 16,000 pixels behind a decoy frame of 16 × 16', { cover: lying, images: [lying, lying, lying] }],
  ['SVGs that repeat themselves through uses and patterns', { cover: svgUrl(useBomb()), images: [svgUrl(useBomb()), svgUrl(useBomb(), true), svgUrl(patternBomb())] }],
];

for (const [what, pictures] of cases) {
  test(`a pulled cover and card pictures that are ${what} show as placeholders while the web process stays within bounds`, async () => {
    const { before, peak, samples, libraryImages, withheldCards, cardImages } = await hugePicturesRun(pictures);
    assert.equal(libraryImages, 0, 'the cover is not given to an image');
    assert.equal(withheldCards, 3);
    assert.equal(cardImages, 0, 'no card picture is given to an image');
    assert.ok(samples >= 4, `only ${samples} samples`);
    const growth = (peak - before) / mebibyte;
    assert.ok(growth < 500, `the web process grew by ${growth.toFixed(0)} MiB (from ${(before / mebibyte).toFixed(0)} MiB)`);
  });
}
