// The reader in the host's GTK file dialogs: file-chooser-module.c, built beside
// the host (libtervalon-file-chooser.so) and loaded into the host through GTK_MODULES (see the module for what
// it can do).
//
//   const chooser = makeFileChooser(folder);
//   const host = await startHost({ env: chooser.env });
//   chooser.answer(['check a.PDF', 'pick /home/r/Book.pdf']);
//   ...press a button that opens the dialog...
//   const report = await chooser.nextReport(seen);
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { gtkTestModule } from '../prepared.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** `folder`: an empty folder of the caller's, for the module and its control files. */
export function makeFileChooser(folder) {
  const module = gtkTestModule('fileChooser');
  const control = path.join(folder, 'control');
  mkdirSync(control, { recursive: true });
  const reportFile = path.join(control, 'report');
  writeFileSync(reportFile, '');

  // Whole lines only: the module may be midway through writing one.
  const reports = () =>
    readFileSync(reportFile, 'utf8')
      .split('\n')
      .slice(0, -1)
      .map((line) => JSON.parse(line));

  return {
    env: { GTK_MODULES: module, TERVALON_CHOOSER: control, GTK_USE_PORTAL: '0' },
    /** What the module does with the next dialogs: lines of "check", "pick", "type", "save" or "cancel". */
    answer(lines) {
      writeFileSync(path.join(control, 'answer'), lines.join('\n') + '\n');
    },
    reports,
    /** The report of the dialog after the first `seen` ones, once it has been answered. */
    async nextReport(seen, timeoutMs = 90_000) {
      const end = Date.now() + timeoutMs;
      for (;;) {
        const all = reports();
        if (all.length > seen) return all[seen];
        if (Date.now() > end) throw new Error('no file dialog was answered');
        await sleep(50);
      }
    },
  };
}
