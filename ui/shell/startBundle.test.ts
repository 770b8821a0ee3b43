// @vitest-environment node
// What the page loads before the library's first frame: every module main.tsx
// reaches by static imports. The engines, the readers and the map's canvas
// come in chunks of their own (dynamic imports), which this walk leaves out.
import { existsSync, readFileSync } from 'node:fs';
import { dirname, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const uiRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..');

// Statements that load a module at run time; `import type` and `export type` load nothing.
const staticImport = /^\s*(?:import|export)\s+(?!type\s)(?:[\w*{}\s,$]+?\s+from\s+)?['"]([^'"]+)['"]/gm;

function resolveLocal(from: string, specifier: string): string | undefined {
  const base = resolve(dirname(from), specifier);
  return [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`].find((path) => existsSync(path) && !path.endsWith('/'));
}

/** Our files and the packages (or package files) the start loads. */
function startGraph(entry: string): { files: Set<string>; packages: Set<string> } {
  const files = new Set<string>([entry]);
  const packages = new Set<string>();
  for (const file of files) {
    if (!/\.[mc]?[jt]sx?$/.test(file)) continue;
    for (const [, specifier] of readFileSync(file, 'utf8').matchAll(staticImport)) {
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
    expect(ours).toEqual(
      expect.arrayContaining([
        'shell/App.tsx',
        'shell/library/LibraryScreen.tsx',
        'shell/page.css',
        'shell/app.css',
        'shell/library/libraryScreen.css',
        'shell/library/bookCard.css',
        'shell/library/librarySidebar.css',
      ]),
    );
  });

  it('holds no engine, reader or map canvas, nor their sheets: they load after the library shows', () => {
    const engines = [...packages].filter((name) => /^(pdfjs-dist|epubjs|@xyflow\/react|@cantoo\/pdf-lib|jszip|sql\.js)(\/|$)/.test(name));
    const heavyScreens = ours.filter((file) =>
      /^(reader\/\w+\/\w+ReaderView\.tsx|reader\/.+\.css|shell\/workspace\/(ReadingScreen|WorkspaceFrame)\.tsx|map\/canvas\/(MapCanvas\.tsx|.+\.css))$/.test(file),
    );
    expect({ engines, heavyScreens }).toEqual({ engines: [], heavyScreens: [] });
  });

  it('holds no synchronisation, import or export, sign-in handlers, nor the dialogs of the account and the map: they load right after the first frame', () => {
    const late = ours.filter((file) =>
      /^(sync\/(?!bookSync\.)|import\/(importPipeline|bookPackage(?!Limits)\w*|exportBook|marginnote\/)|shell\/app\/AccountDialogs\.|shell\/session\/syncModules\.|shell\/workspace\/(MapDialogs|importCommands)\.|account\/(AccountSettingsDialog|DeviceCodeDialog|SignInDialog|signInHandlers|emailHandlers|providerHandlers|emailAuth|deviceSignIn|devicePoller)\.|map\/(NoteDialog|PaletteDialog|NodeMenuDialog)\.)/.test(file),
    );
    expect(late).toEqual([]);
  });
});
