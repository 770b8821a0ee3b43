// @vitest-environment node
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Book, Contents, Rendition } from 'epubjs';
import { Highlight } from 'marks-pane';
import { describe, expect, it } from 'vitest';
import { bundledVersions, checkOverriddenVersions, engineOverrides, overriddenVersions, type EnginePackage } from './engineOverrides';

const lock = JSON.parse(readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../package-lock.json'), 'utf8')) as {
  packages: Record<string, { version?: string }>;
};
type EngineClass = { prototype: object };
// Neither class is published: the book makes the one, the rendition names the other.
const archiveModule: string = 'epubjs/lib/archive';
const { default: Archive } = (await import(/* @vite-ignore */ archiveModule)) as { default: EngineClass };
const DefaultViewManager = (Rendition.prototype as unknown as { requireManager(name: string): EngineClass }).requireManager('default');
const classes: Record<string, EngineClass> = { Book, Archive, Contents, DefaultViewManager, Highlight };

describe("the EPUB engine's overrides", () => {
  it.each(Object.keys(overriddenVersions) as EnginePackage[])('name the version of %s that the lock file installs', (engine) => {
    expect(lock.packages[`node_modules/${engine}`]?.version).toBe(overriddenVersions[engine]);
    expect(bundledVersions[engine]).toBe(overriddenVersions[engine]);
  });

  it('let the engine load beside those versions alone', () => {
    expect(() => checkOverriddenVersions()).not.toThrow();
    expect(() => checkOverriddenVersions({ ...bundledVersions, epubjs: '0.3.94' })).toThrow(/written for epubjs 0\.3\.93, not the 0\.3\.94/);
    expect(() => checkOverriddenVersions({ ...bundledVersions, 'marks-pane': '1.1.0' })).toThrow(/marks-pane 1\.0\.9/);
  });

  it.each(engineOverrides.map(({ member }) => member))('replace %s, a member the installed engine has', (member) => {
    const [owner = '', name = ''] = member.split('.');
    expect(typeof (classes[owner]?.prototype as Record<string, unknown> | undefined)?.[name]).toBe('function');
  });
});
