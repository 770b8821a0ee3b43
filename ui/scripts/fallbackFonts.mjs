// Puts the six Noto fallback fonts for PDF text, their licence and their sources
// into public/fonts from Debian's font packages.
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { debianPackageVersion, ensureDir, fail, isCurrent, publicDir, uiRoot } from './buildTools.mjs';

const fontsDir = join(publicDir, 'fonts');
const coreDir = '/usr/share/fonts/truetype/noto';
const cjkCollection = '/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc';
const singleFaces = ['NotoSans-Regular.ttf', 'NotoSansArabic-Regular.ttf'];
const cjkFaces = ['sc', 'tc', 'jp', 'kr'].map((region) => `NotoSansCJK${region}-Regular.otf`);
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

function sources() {
  const core = debianPackageVersion('fonts-noto-core');
  const cjk = debianPackageVersion('fonts-noto-cjk');
  return [
    '# Fallback fonts',
    '',
    'Coverage: English, German, French, Spanish, Italian, Portuguese, Arabic, Japanese, Korean, Simplified and Traditional Chinese, for PDF text without network access.',
    '',
    '| file | source |',
    '|---|---|',
    ...singleFaces.map((name) => `| ${name} | Debian package fonts-noto-core ${core}, ${coreDir}/${name} |`),
    ...cjkFaces.map((name) => `| ${name} | Debian package fonts-noto-cjk ${cjk}, extracted from ${cjkCollection} |`),
    '',
    'All faces are licensed under the SIL Open Font License 1.1 (OFL.txt).',
    '',
  ].join('\n');
}

ensureDir(fontsDir);
for (const name of singleFaces) {
  const source = join(coreDir, name);
  if (!existsSync(source)) fail(`missing ${source}: install fonts-noto-core`);
  const target = join(fontsDir, name);
  if (!isCurrent(target, [source])) copyFileSync(source, target);
}
if (!existsSync(cjkCollection)) fail(`missing ${cjkCollection}: install fonts-noto-cjk`);
if (!cjkFaces.every((name) => isCurrent(join(fontsDir, name), [cjkCollection]))) {
  // Debian's own interpreter, which has python3-fonttools.
  execFileSync('/usr/bin/python3', [join(uiRoot, 'scripts', 'extractCjkFaces.py'), cjkCollection, fontsDir], {
    stdio: 'inherit',
  });
}
writeFileSync(join(fontsDir, 'OFL.txt'), openFontLicence());
writeFileSync(join(fontsDir, 'SOURCES.md'), sources());
