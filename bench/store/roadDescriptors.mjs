// The descriptors the host holds for the page's road for book bytes: 30 reads
// of a 192 MiB book file through the page's road (ui/store/bookFiles.ts), one
// after another, each a few dozen calls on connections of their own; then the
// host's open descriptors and its sockets in CLOSE-WAIT (a connection its peer
// closed and the host did not), at once and WAIT_S seconds later. Each round
// starts a host of each binary named, in turn, so that the builds alternate.
// Goal: the host ends within a few dozen descriptors of where it began.
//
//   node roadDescriptors.mjs WORK_FOLDER ROUNDS WAIT_S BINARY...
import { closeSync, ftruncateSync, mkdirSync, openSync, readdirSync, readFileSync, readlinkSync } from 'node:fs';
import path from 'node:path';
import { readerBundleModules } from '../../e2e/browser/reader-sample.mjs';
import { bundleUiModules } from '../../e2e/browser/store-bundle.mjs';
import { startHost } from '../../e2e/host/harness.mjs';

const [work, roundsArg, waitArg, ...binaries] = process.argv.slice(2);
if (!work || binaries.length === 0) throw new Error('usage: roadDescriptors.mjs WORK_FOLDER ROUNDS WAIT_S BINARY...');
const rounds = Number(roundsArg);
const waitSeconds = Number(waitArg);
const MiB = 1024 * 1024;
const reads = 30;

/** The host's open descriptors, and how many are TCP sockets in CLOSE-WAIT. */
function descriptors(pid) {
  const sockets = new Set();
  const names = readdirSync(`/proc/${pid}/fd`);
  for (const name of names) {
    try {
      const link = readlinkSync(`/proc/${pid}/fd/${name}`);
      const inode = /^socket:\[(\d+)\]$/.exec(link)?.[1];
      if (inode) sockets.add(inode);
    } catch {
      // Closed since the listing.
    }
  }
  let closeWait = 0;
  for (const table of ['tcp', 'tcp6']) {
    for (const line of readFileSync(`/proc/${pid}/net/${table}`, 'utf8').split('\n').slice(1)) {
      const fields = line.trim().split(/\s+/);
      if (fields[3] === '08' && sockets.has(fields[9])) closeWait += 1;
    }
  }
  return { open: names.length, closeWait };
}

const storeScript = await bundleUiModules('tervalonReaderStore', [...readerBundleModules, 'store/bookFiles.ts']);
mkdirSync(work, { recursive: true });
for (let round = 1; round <= rounds; round += 1) {
  for (const binary of binaries) {
    const host = await startHost({ env: { TERVALON_HOST_BINARY: binary } });
    try {
      await host.waitForPage();
      await host.request('POST', `${host.sessionRoute}/timeouts`, { script: 600_000 });
      await host.execute(storeScript);
      const books = path.join(host.appData, 'books');
      mkdirSync(books, { recursive: true });
      const fd = openSync(path.join(books, 'large.bin'), 'w');
      ftruncateSync(fd, 192 * MiB);
      closeSync(fd);
      const pid = host.processId();
      const before = descriptors(pid);
      const started = Date.now();
      let answered = 0;
      // One read a call: on a busy machine a read of 192 MiB takes seconds.
      for (let i = 0; i < reads; i += 1) {
        const bytes = await host.executeAsync(
          `const [done] = arguments;
           window.tervalonReaderStore.readBookRange('books/large.bin', 0, 192 * 1048576).then((bytes) => done(bytes.byteLength), (error) => done(String(error)));`,
        );
        if (typeof bytes !== 'number') throw new Error(`read ${i + 1}: ${bytes}`);
        answered += bytes;
      }
      const outcome = `${(answered / MiB).toFixed(0)} MiB answered`;
      const seconds = (Date.now() - started) / 1000;
      const after = descriptors(pid);
      await new Promise((resolve) => setTimeout(resolve, waitSeconds * 1000));
      const later = descriptors(pid);
      console.log(
        `round ${round}, ${binary}: ${outcome} in ${seconds.toFixed(1)} s; descriptors ${before.open} before, ` +
          `${after.open} after (${after.closeWait} in CLOSE-WAIT), ${later.open} ${waitSeconds} s later (${later.closeWait})`,
      );
    } finally {
      await host.closeWindow();
      await host.stop();
    }
  }
}
