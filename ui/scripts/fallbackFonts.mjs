// Puts the six Noto fallback fonts for PDF text (as WOFF2), their licence and
// their sources into public/fonts from Debian's font packages.
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { debianPackageVersion, ensureDir, fail, isCurrent, publicDir, uiRoot } from './buildTools.mjs';

const fontsDir = join(publicDir, 'fonts');
const coreDir = '/usr/share/fonts/truetype/noto';
const cjkCollection = '/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc';
const singleFaces = ['NotoSans-Regular.ttf', 'NotoSansArabic-Regular.ttf'];
const cjkFaces = ['sc', 'tc', 'jp', 'kr'].map((region) => `NotoSansCJK${region}-Regular`);
const woff2 = (name) => `${name.replace(/\.ttf$/, '')}.woff2`;
const faceFiles = [...singleFaces, ...cjkFaces].map(woff2);
const licenceSource = '/usr/share/doc/fonts-noto-cjk/copyright';
const copyrightFiles = ['/usr/share/doc/fonts-noto-core/copyright', licenceSource];

// The holders named for the font files themselves ("Files: *"), one per line.
function fontCopyrights(path) {
  const lines = readFileSync(path, 'utf8').split('\n');
  const files = lines.indexOf('Files: *');
  const at = lines.findIndex((line, index) => index > files && line.startsWith('Copyright:'));
  if (files === -1 || at === -1) fail(`no copyright of the fonts in ${path}`);
  const holders = [lines[at].slice('Copyright:'.length).trim()];
  for (const line of lines.slice(at + 1)) {
    if (!line.startsWith(' ')) break;
    holders.push(line.trim());
  }
  return holders.filter((holder) => holder !== '').map((holder) => `Copyright ${holder}`);
}

// Debian's machine-readable copyright file carries the full licence text in its
// "License: SIL-1.1" paragraph, indented by one space with "." for blank lines.
function openFontLicence() {
  const lines = readFileSync(licenceSource, 'utf8').split('\n');
  const start = lines.findIndex(
    (line, index) => /^License: (SIL-1\.1|OFL-1\.1)\s*$/.test(line) && lines[index + 1]?.startsWith(' '),
  );
  if (start === -1) fail(`no font licence text in ${licenceSource}`);
  const body = [];
  for (const line of lines.slice(start + 1)) {
    if (!line.startsWith(' ')) break;
    body.push(line === ' .' ? '' : line.slice(1));
  }
  const notices = copyrightFiles.flatMap(fontCopyrights);
  return `${notices.join('\n')}\n\n${body.join('\n').trim()}\n`;
}

function sourcesText() {
  const core = debianPackageVersion('fonts-noto-core');
  const cjk = debianPackageVersion('fonts-noto-cjk');
  return [
    '# Fallback fonts',
    '',
    'Coverage: English, German, French, Spanish, Italian, Portuguese, Arabic, Japanese, Korean, Simplified and Traditional Chinese, for PDF text without network access.',
    '',
    '| file | source |',
    '|---|---|',
    ...singleFaces.map((name) => `| ${woff2(name)} | Debian package fonts-noto-core ${core}, ${coreDir}/${name}, as WOFF2 |`),
    ...cjkFaces.map((name) => `| ${woff2(name)} | Debian package fonts-noto-cjk ${cjk}, extracted from ${cjkCollection}, as WOFF2 |`),
    '',
    'All faces are licensed under the SIL Open Font License 1.1 (OFL.txt).',
    '',
  ].join('\n');
}

ensureDir(fontsDir);
const singleSources = singleFaces.map((name) => join(coreDir, name));
for (const source of singleSources) if (!existsSync(source)) fail(`missing ${source}: install fonts-noto-core`);
if (!existsSync(cjkCollection)) fail(`missing ${cjkCollection}: install fonts-noto-cjk`);
// Faces of an earlier build in another format would otherwise ship beside these.
for (const name of readdirSync(fontsDir)) {
  if (/\.(otf|ttf|woff2)$/.test(name) && !faceFiles.includes(name)) rmSync(join(fontsDir, name));
}
const sources = [...singleSources, cjkCollection];
if (!faceFiles.every((name) => isCurrent(join(fontsDir, name), sources))) {
  // Debian's own interpreter, which has python3-fonttools and python3-brotli.
  execFileSync('/usr/bin/python3', [join(uiRoot, 'scripts', 'fallbackFaces.py'), fontsDir, ...sources], {
    stdio: 'inherit',
  });
}
writeFileSync(join(fontsDir, 'OFL.txt'), openFontLicence());
writeFileSync(join(fontsDir, 'SOURCES.md'), sourcesText());
