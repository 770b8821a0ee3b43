// Renders the PNG icons of the manifest from icon.svg.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { isCurrent, publicDir } from './buildTools.mjs';

const svg = join(publicDir, 'icon.svg');
for (const size of [192, 512]) {
  const target = join(publicDir, `icon-${size}.png`);
  if (isCurrent(target, [svg])) continue;
  execFileSync('rsvg-convert', ['--width', String(size), '--height', String(size), '--format', 'png', '--output', target, svg]);
}
