// Small helpers shared by the asset scripts of the interface build.
import { execFileSync } from 'node:child_process';
import { mkdirSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const uiRoot = join(dirname(fileURLToPath(import.meta.url)), '..');
export const publicDir = join(uiRoot, 'public');
export const distDir = join(uiRoot, 'dist');

export function ensureDir(path) {
  mkdirSync(path, { recursive: true });
}

// A generated file is current when it exists and is not older than any of its sources.
export function isCurrent(target, sources) {
  try {
    const built = statSync(target).mtimeMs;
    return sources.every((source) => statSync(source).mtimeMs <= built);
  } catch {
    return false;
  }
}

export function debianPackageVersion(name) {
  return execFileSync('dpkg-query', ['-W', '-f=${Version}', name], { encoding: 'utf8' }).trim();
}

export function fail(message) {
  console.error(message);
  process.exit(1);
}
