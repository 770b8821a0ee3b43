// What the real host's web process holds while it shows pictures of few bytes
// and many pixels. Pulled (e2e/host/huge-pictures-flow.mjs): a book's cover
// and card pictures as another device sent them; its resident memory before
// the pull, the most sampled every 0.5 s until the map is drawn, and its
// high-water mark at the end. The cases: no pictures (the baseline), a cover
// and three cards of 1,000 × 1,000 pixels (decoded), the same of 20,000 ×
// 20,000 pixels in PNGs of some 50 KB, the same in a JPEG whose frame of
// 16,000 × 16,000 pixels stands behind a decoy of 16 × 16, and five cards of
// 8,192 × 8,192 pixels (the bound of pixels, shown). From a package
// (hostPackagePictures.mjs): the same book package as in Chromium, picked in
// the open dialog, without pictures and with the lying JPEG as its cover.
//
// node bench/pictures/picturesMemory.mjs [pulled|package]
import { hugePng, lyingJpeg, pictureUrl } from '../../e2e/fixtures/huge-pictures.mjs';
import { hugePicturesRun, squarePictures } from '../../e2e/host/huge-pictures-flow.mjs';
import { hostPackageRun } from './hostPackagePictures.mjs';
import { dataUrl } from '../../e2e/fixtures/pictures-package.mjs';

const lying = dataUrl('image/jpeg', lyingJpeg());
const pulledCases = [
  ['no pictures (baseline)', { cover: undefined, images: [] }],
  ['cover and three pictures of 1,000 × 1,000 pixels (decoded)', squarePictures(1000)],
  ['cover and three PNGs of 20,000 × 20,000 pixels', squarePictures(20_000)],
  ['cover and three of the lying JPEG (16,000² behind 16 × 16)', { cover: lying, images: [lying, lying, lying] }],
  [
    'five PNGs of 8,192 × 8,192 pixels on the map',
    { cover: undefined, images: [[8192, 8192], [8192, 8191], [8191, 8192], [8190, 8192], [8192, 8190]].map(([w, h]) => pictureUrl(hugePng(w, h))) },
  ],
];
const packageCases = [
  ['a package without pictures (baseline)', { cover: undefined, pictures: [] }],
  ['a package whose cover is the lying JPEG', { cover: lying, pictures: [] }],
];

const mebibytes = (bytes) => `${(bytes / 2 ** 20).toFixed(0)} MiB`;
const figures = (run) =>
  `before ${mebibytes(run.before)}, sampled peak ${mebibytes(run.peak)} (growth ${mebibytes(run.peak - run.before)}), ` +
  `high-water ${mebibytes(run.highWater)} (${run.samples} samples`;

const only = process.argv[2];
if (only !== 'package') {
  for (const [what, pictures] of pulledCases) {
    const run = await hugePicturesRun(pictures);
    console.log(
      `${what}: ${figures(run)}; images in the library ${run.libraryImages}, on the map ${run.cardImages}, placeholders ${run.withheldCards})`,
    );
  }
}
if (only !== 'pulled') {
  for (const [what, shape] of packageCases) {
    const run = await hostPackageRun(shape);
    console.log(
      `${what}: ${figures(run)}; map: ${run.mapImages} images, ${run.placeholders} placeholders; ` +
        `library: ${run.coverImages} cover image, ${run.plainCovers} plain cover)`,
    );
  }
}
