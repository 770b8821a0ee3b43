// @vitest-environment node
// What the page loads before the library's first frame: every module main.tsx
// reaches by static imports (and eager globs). The engines, the readers, the
// map's canvas, the other languages' catalogs and crash reporting come in
// chunks of their own (dynamic imports), which this walk leaves out.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const uiRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..');

// Statements that load a module at run time; `import type` and `export type` load nothing.
const staticImport = /^\s*(?:import|export)\s+(?!type\s)(?:[\w*{}\s,$]+?\s+from\s+)?['"]([^'"]+)['"]/gm;

// `import.meta.glob(patterns, { eager: true })` loads every file it matches with the module.
const eagerGlob = /import\.meta\.glob(?:<[^>]*>)?\(\s*(\[[^\]]*\]|'[^']*'|"[^"]*")\s*,\s*\{[^}]*\beager:\s*true/g;

function eagerGlobFiles(from: string, source: string): string[] {
  const files: string[] = [];
  for (const [, list] of source.matchAll(eagerGlob)) {
    const patterns = [...list!.matchAll(/['"]([^'"]+)['"]/g)].map(([, pattern]) => pattern!);
    const asRegExp = (pattern: string) =>
      new RegExp(`^${resolve(dirname(from), pattern).replace(/[.+?^${}()|[\]\\]/g, '\\$&').replaceAll('*', '[^/]*')}$`);
    const taken = patterns.filter((pattern) => !pattern.startsWith('!')).map(asRegExp);
    const left = patterns.filter((pattern) => pattern.startsWith('!')).map((pattern) => asRegExp(pattern.slice(1)));
    for (const pattern of patterns.filter((p) => !p.startsWith('!'))) {
      const folder = dirname(resolve(dirname(from), pattern));
      for (const name of readdirSync(folder)) {
        const path = join(folder, name);
        if (taken.some((re) => re.test(path)) && !left.some((re) => re.test(path)) && !files.includes(path)) files.push(path);
      }
    }
  }
  return files;
}

function resolveLocal(from: string, specifier: string): string | undefined {
  const base = resolve(dirname(from), specifier);
  // A folder beside a module of the same name (l10n/catalogs and catalogs.ts) is no module.
  return [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`].find((path) => existsSync(path) && statSync(path).isFile());
}

/** Our files and the packages (or package files) the start loads. */
function startGraph(entry: string): { files: Set<string>; packages: Set<string> } {
  const files = new Set<string>([entry]);
  const packages = new Set<string>();
  for (const file of files) {
    if (!/\.[mc]?[jt]sx?$/.test(file)) continue;
    const source = readFileSync(file, 'utf8');
    for (const found of eagerGlobFiles(file, source)) files.add(found);
    for (const [, specifier] of source.matchAll(staticImport)) {
      if (!specifier!.startsWith('.')) {
        packages.add(specifier!);
        continue;
      }
      const found = resolveLocal(file, specifier!);
      if (found) files.add(found);
    }
  }
  return { files, packages };
}

describe('the start bundle', () => {
  const { files, packages } = startGraph(resolve(uiRoot, 'shell/main.tsx'));
  const ours = [...files].map((file) => relative(uiRoot, file));

  it('reaches the library screen and its sheets', () => {
    expect(ours).toEqual(expect.arrayContaining(['shell/App.tsx', 'shell/library/LibraryScreen.tsx', 'shell/styles.css']));
  });

  it('holds no engine, reader or map canvas: they load after the library shows', () => {
    const engines = [...packages].filter((name) => /^(pdfjs-dist|epubjs|@xyflow\/react|@cantoo\/pdf-lib|jszip|sql\.js)(\/|$)/.test(name));
    const heavyScreens = ours.filter((file) => /^(reader\/\w+\/\w+ReaderView\.tsx|shell\/workspace\/(ReadingScreen|WorkspaceFrame)\.tsx|map\/canvas\/MapCanvas\.tsx)$/.test(file));
    // The map canvas's sheet is the one part kept: the app's sheet is written to come after it.
    expect({ engines, heavyScreens }).toEqual({ engines: ['@xyflow/react/dist/style.css'], heavyScreens: [] });
  });

  it('holds the English catalog alone and no crash reporting: the others load after it', () => {
    const catalogs = ours.filter((file) => file.startsWith('l10n/catalogs/'));
    const crashReporting = [...packages].filter((name) => name.startsWith('@sentry/')).concat(ours.filter((file) => file === 'diagnostics/crashReports.ts'));
    expect({ catalogs, crashReporting }).toEqual({ catalogs: ['l10n/catalogs/en.json'], crashReporting: [] });
  });
});
