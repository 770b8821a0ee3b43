// What the real host's web process holds while it shows a pulled book whose
// cover and three card pictures are PNGs of some 50 KB and 20,000 × 20,000
// pixels, against the same book with pictures of 1,000 × 1,000 pixels that
// the page decodes: its resident memory before the pull and the most sampled
// every 0.5 s until the map is drawn (e2e/host/huge-pictures-flow.mjs).
//
// node bench/pictures/picturesMemory.mjs
import { hugePicturesRun } from '../../e2e/host/huge-pictures-flow.mjs';

const mebibytes = (bytes) => `${(bytes / 2 ** 20).toFixed(0)} MiB`;
for (const [what, side] of [['pictures of 1,000 × 1,000 pixels (decoded)', 1000], ['pictures of 20,000 × 20,000 pixels', 20_000]]) {
  const run = await hugePicturesRun({ side });
  console.log(
    `${what}: before ${mebibytes(run.before)}, peak ${mebibytes(run.peak)}, growth ${mebibytes(run.peak - run.before)} ` +
      `(${run.samples} samples; images in the library ${run.libraryImages}, on the map ${run.cardImages}, placeholders ${run.withheldCards})`,
  );
}
