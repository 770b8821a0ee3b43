// The EPUB engine's internals that the reader replaces as it loads them, and
// the engine's versions they were written against. They reach into members
// the engine does not publish: another version may keep a member's name and
// change what it means, and a replacement that no longer fits would leave a
// book unbounded or its pages held without a word. So the engine refuses to
// load beside any other version, and a unit test holds the versions here to
// the ones the lock file installs.
import { version as bundledEngine } from 'epubjs/package.json';
import { version as bundledMarks } from 'marks-pane/package.json';

/** The versions of the engine's packages that the overrides were written for. */
export const overriddenVersions = { epubjs: '0.3.93', 'marks-pane': '1.0.9' } as const;

export type EnginePackage = keyof typeof overriddenVersions;

/** Each member replaced, its package, and the file that replaces it. */
export const engineOverrides: readonly { engine: EnginePackage; member: string; file: string }[] = [
  { engine: 'epubjs', member: 'Book.unarchive', file: 'epubArchive.ts' },
  { engine: 'epubjs', member: 'Book.replacements', file: 'epubArchive.ts' },
  { engine: 'epubjs', member: 'Book.destroy', file: 'epubArchive.ts, epubEngine.ts' },
  { engine: 'epubjs', member: 'Archive.getBlob', file: 'epubArchive.ts' },
  { engine: 'epubjs', member: 'Archive.getText', file: 'epubArchive.ts' },
  { engine: 'epubjs', member: 'Archive.request', file: 'epubArchive.ts' },
  { engine: 'epubjs', member: 'Archive.createUrl', file: 'epubArchive.ts' },
  { engine: 'epubjs', member: 'Archive.destroy', file: 'epubArchive.ts' },
  { engine: 'epubjs', member: 'Contents.textWidth', file: 'chapterWidth.ts' },
  { engine: 'epubjs', member: 'DefaultViewManager.addEventListeners', file: 'managerListeners.ts' },
  { engine: 'epubjs', member: 'DefaultViewManager.destroy', file: 'managerListeners.ts' },
  { engine: 'marks-pane', member: 'Highlight.filteredRanges', file: 'markLines.ts' },
];

/** The versions the app bundles, read from the packages themselves as it is built. */
export const bundledVersions: Record<EnginePackage, string> = { epubjs: bundledEngine, 'marks-pane': bundledMarks };

/** Throws unless every package the overrides change is the version they were written for. */
export function checkOverriddenVersions(installed: Record<EnginePackage, string> = bundledVersions): void {
  for (const [engine, written] of Object.entries(overriddenVersions) as [EnginePackage, string][]) {
    if (installed[engine] !== written)
      throw new Error(`The EPUB engine's overrides were written for ${engine} ${written}, not the ${installed[engine]} installed: check each of them against it, then name it`);
  }
}
