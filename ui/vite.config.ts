import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';
import { loadEnv } from 'vite';
import { defineConfig, type Plugin } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { pageContentPolicy } from './config/contentPolicy';
import { boundedPdfEngine } from './scripts/boundedPdfEngine.mjs';

// The interface's build settings (VITE_TERVALON_*) sit with the host's, in configuration/
// (.env.production there, or the build's environment); nothing is set by default.
const envDir = fileURLToPath(new URL('../configuration', import.meta.url));

// The build puts the entry script, its preloads and the style sheet at the end of the
// head; the page keeps its manifest link after them, as the last element of the head.
function manifestLinkLast(): Plugin {
  const manifestLink = /[ \t]*<link rel="manifest"[^>]*>\r?\n?/;
  return {
    name: 'tervalon-manifest-link-last',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const link = manifestLink.exec(html);
        if (!link) return html;
        return html.replace(manifestLink, '').replace('</head>', `  ${link[0].trim()}\n  </head>`);
      },
    },
  };
}

const escapeAttribute = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// The page's content policy goes right after its character set, before anything
// it governs; the development server's page (its own inline scripts, its socket)
// goes without.
function contentPolicyMeta(policy: string): Plugin {
  return {
    name: 'tervalon-content-policy',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const charset = /<meta charset="[^"]*"\s*\/?>/i;
        if (!charset.test(html)) throw new Error('index.html has no character set meta to put the content policy after');
        const meta = `<meta http-equiv="Content-Security-Policy" content="${escapeAttribute(policy)}" />`;
        return html.replace(charset, (found) => `${found}\n    ${meta}`);
      },
    },
  };
}

export default defineConfig(({ mode }) => ({
  plugins: [react(), manifestLinkLast(), boundedPdfEngine(), contentPolicyMeta(pageContentPolicy(loadEnv(mode, envDir, 'VITE_TERVALON_')))],
  // Page-relative URLs: the same build serves from the host's origin and from any folder of a web server.
  base: './',
  envDir,
  build: { outDir: 'dist', emptyOutDir: true, target: 'es2022', assetsInlineLimit: 0 },
  server: { host: '127.0.0.1', port: 5173, strictPort: true },
  test: {
    // A test file gets jsdom unless its first line says `// @vitest-environment node`:
    // loading jsdom costs each file seconds on a busy two-core machine, so files that
    // touch no page (window, document, navigator, storage, the host's bridge) skip it.
    environment: 'jsdom',
    // The engine's build for older environments is the one that loads under
    // Node and jsdom (the modern one needs the browser's DOMMatrix at once).
    alias: [{ find: /^pdfjs-dist$/, replacement: 'pdfjs-dist/legacy/build/pdf.mjs' }],
    // Some suites drive the native store's harness as a child process; a busy
    // two-core machine must not turn a slow start into a failure.
    testTimeout: 20_000,
    // Hooks start that harness too, or load the reader's chunks ahead of a
    // file's tests (work its first test would otherwise do): the same bound.
    hookTimeout: 20_000,
    // Vitest's default leaves one core to its own process, which on a two-core
    // machine means one test file at a time; its process is mostly idle.
    maxWorkers: Math.max(availableParallelism(), 2),
    include: ['**/*.test.ts', '**/*.test.tsx'],
    // The engine's worker, run in the test's own process, throws from a chain
    // of its own that no one awaits when a document is let go of while it
    // loads; in a worker of its own that throw goes no further.
    onUnhandledError: (error) => !(error.message === 'Worker was terminated' && /pdfjs-dist[\\/].*pdf\.worker/.test(error.stack ?? '')),
    setupFiles: ['testing/engineBuiltins.mjs', 'testing/resizeObserver.ts', 'testing/indexedDbKeyRange.ts'],
    exclude: ['node_modules/**', 'dist/**'],
  },
}));
