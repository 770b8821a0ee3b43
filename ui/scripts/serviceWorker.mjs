// Generates dist/sw.js and its Workbox runtime from the finished build output.
import { generateSW } from 'workbox-build';
import { distDir } from './buildTools.mjs';

// The CJK fallback fonts are about 16 MiB each and must work offline too.
const largestPrecachedFile = 64 * 1024 * 1024;

const { count, size, warnings } = await generateSW({
  globDirectory: distDir,
  globPatterns: ['**/*'],
  globIgnores: [
    'sw.js',
    'workbox-*.js',
    'licenses-*.txt',
    'pdfjs/**/LICENSE*',
    'pdfjs/**/*.md',
    'pdfjs/**/*.txt',
    'fonts/OFL.txt',
    'fonts/SOURCES.md',
  ],
  swDest: `${distDir}/sw.js`,
  // Build output names already carry their content hash.
  dontCacheBustURLsMatching: /^assets\//,
  maximumFileSizeToCacheInBytes: largestPrecachedFile,
  skipWaiting: true,
  clientsClaim: true,
  cleanupOutdatedCaches: true,
  navigateFallback: 'index.html',
  inlineWorkboxRuntime: false,
  sourcemap: false,
  mode: 'production',
});
for (const warning of warnings) console.warn(warning);
if (warnings.length > 0) process.exit(1);
console.log(`service worker precaches ${count} files, ${(size / 1048576).toFixed(1)} MiB`);
