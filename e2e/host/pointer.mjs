// The pointer GTK module (pointer-module.c) loaded into a host: its folder,
// the environment that loads it, and its requests played one at a time.
import { existsSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { gtkTestModule } from '../prepared.mjs';
import { until } from './harness.mjs';

export function pointerControl() {
  const folder = mkdtempSync(path.join(tmpdir(), 'tervalon-pointer-'));
  const report = path.join(folder, 'report');
  // Whole lines only: the module may be midway through writing one.
  const reported = () => (existsSync(report) ? readFileSync(report, 'utf8').split('\n').slice(0, -1) : []);
  return {
    env: { GTK_MODULES: gtkTestModule('pointer'), TERVALON_POINTER: folder },
    /** Plays one request and gives its report. */
    async play(request, timeoutMs = 120_000) {
      const seen = reported().length;
      // Renamed into place whole: the module polls the name and must never read a half-written line.
      writeFileSync(path.join(folder, 'request.part'), `${request}\n`);
      renameSync(path.join(folder, 'request.part'), path.join(folder, 'request'));
      const lines = await until(
        request,
        () => {
          const all = reported();
          return all.length > seen ? all : null;
        },
        timeoutMs,
      );
      return JSON.parse(lines[seen]);
    },
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}
