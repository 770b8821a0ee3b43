// Writes the two licence notices into dist: the interface's bundled npm packages
// (from the lock file) and the native libraries the host links (from the Debian list).
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { debianPackageVersion, distDir, fail, uiRoot } from './buildTools.mjs';

const repoRoot = join(uiRoot, '..');
const licenceFile = /^(licen[cs]e|copying|notice|copyright)/i;
// Installed as build tools, but their code is bundled into the service worker's runtime.
const serviceWorkerRuntime = new Set(['workbox-core', 'workbox-precaching', 'workbox-routing', 'workbox-strategies']);

function block(name, version, licence, files) {
  const lines = [`===== ${name} ${version} =====`, `License: ${licence}`];
  for (const { path, text } of files) lines.push(`--- ${path} ---`, text.trimEnd());
  return `${lines.join('\n')}\n`;
}

function npmLicence(manifest) {
  if (typeof manifest.license === 'string') return manifest.license;
  if (manifest.license?.type) return manifest.license.type;
  if (Array.isArray(manifest.licenses)) return manifest.licenses.map((entry) => entry.type ?? entry).join(' OR ');
  return 'UNKNOWN';
}

// Only what ships in the page: not development-only, not the optional native
// add-ons that serve Node alone, and not a link to one of our own folders
// (the lock file marks the folder development-only, never the link).
function interfaceBlocks() {
  const lock = JSON.parse(readFileSync(join(uiRoot, 'package-lock.json'), 'utf8'));
  return Object.entries(lock.packages)
    .filter(
      ([path, entry]) =>
        path.startsWith('node_modules/') &&
        !entry.link &&
        ((!entry.dev && !entry.devOptional && !entry.optional) || serviceWorkerRuntime.has(path.slice('node_modules/'.length))),
    )
    .map(([path]) => {
      const dir = join(uiRoot, path);
      if (!existsSync(join(dir, 'package.json'))) return null;
      const manifest = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8'));
      const files = readdirSync(dir)
        .filter((name) => licenceFile.test(name))
        .sort()
        .map((name) => ({ path: relative(uiRoot, join(dir, name)), text: readFileSync(join(dir, name), 'utf8') }));
      return { name: manifest.name, text: block(manifest.name, manifest.version, npmLicence(manifest), files) };
    })
    .filter((entry) => entry !== null)
    .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
    .map((entry) => entry.text);
}

// Debian's machine-readable copyright files name the licence of "Files: *".
function debianLicence(copyright) {
  const paragraph = copyright.split(/\n\s*\n/).find((part) => /^Files:\s*\*\s*$/m.test(part));
  return paragraph?.match(/^License:\s*(.+)$/m)?.[1]?.trim() ?? 'see the copyright file';
}

function nativeBlocks() {
  const wanted = readFileSync(join(repoRoot, '.ci', 'debian-packages'), 'utf8')
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('#') && line.endsWith('-dev'))
    // The test framework is not linked into the executable.
    .filter((line) => !/^libg(test|mock)-dev$/.test(line));
  return wanted.sort().map((name) => {
    const path = `/usr/share/doc/${name}/copyright`;
    if (!existsSync(path)) fail(`missing ${path}: install ${name}`);
    const text = readFileSync(path, 'utf8');
    return block(name, debianPackageVersion(name), debianLicence(text), [{ path, text }]);
  });
}

function notice(title, how, blocks) {
  return [title, how, `${blocks.length} packages.`, '', ...blocks].join('\n');
}

const interfaceNotice = interfaceBlocks();
writeFileSync(
  join(distDir, 'licenses-interface.txt'),
  notice(
    'Licences of the interface packages',
    'Made at build time from package-lock.json: every package that is not development-only, with its licence files.',
    interfaceNotice,
  ),
);
const nativeNotice = nativeBlocks();
writeFileSync(
  join(distDir, 'licenses-native.txt'),
  notice(
    'Licences of the native libraries',
    'Made at build time from the Debian development packages that the host is built against, with their copyright files.',
    nativeNotice,
  ),
);
