// Builds, from the sources, a script that draws the map canvas alone over the
// page: `window.tervalonCanvas.show(nodes)` mounts it full-window with the
// given nodes, `setNodes(nodes)` hands it a new list as the workspace does after
// an edit. Returns the script and the canvas's style sheet.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const uiDir = fileURLToPath(new URL('../../ui/', import.meta.url));

const entrySource = (canvasModule) => `
import { createElement, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { MapCanvas } from ${JSON.stringify(canvasModule)};

let update = null;
function Stage({ initial }) {
  const [nodes, setNodes] = useState(initial);
  update = setNodes;
  const ignore = () => {};
  return createElement(
    'div',
    { style: { position: 'fixed', inset: 0, zIndex: 100000, background: '#f5f7f2' } },
    createElement(MapCanvas, {
      nodes,
      active: true,
      selectedId: initial[0]?.id ?? null,
      focusId: null,
      onSelect: ignore,
      onMenu: ignore,
      onAction: ignore,
      onToggle: ignore,
      onDrop: ignore,
      onDetach: ignore,
    }),
  );
}

export function show(nodes) {
  const host = document.createElement('div');
  document.body.append(host);
  createRoot(host).render(createElement(Stage, { initial: nodes }));
}

export function setNodes(nodes) {
  update(nodes);
}
`;

export async function bundleCanvas() {
  const require = createRequire(pathToFileURL(uiDir + 'package.json'));
  const { build } = await import(pathToFileURL(require.resolve('vite')).href);
  const entryDir = mkdtempSync(join(tmpdir(), 'tervalon-canvas-'));
  const entry = join(entryDir, 'entry.js');
  writeFileSync(entry, entrySource(join(uiDir, 'map/canvas/MapCanvas.tsx')));
  let result;
  try {
    result = await build({
      root: uiDir,
      configFile: false,
      logLevel: 'silent',
      define: { 'process.env.NODE_ENV': '"production"' },
      resolve: {
        alias: { react: join(uiDir, 'node_modules/react'), 'react-dom': join(uiDir, 'node_modules/react-dom') },
      },
      build: {
        write: false,
        minify: process.env.TERVALON_BENCH_NOMINIFY ? false : true,
        lib: { entry, name: 'tervalonCanvas', formats: ['iife'], fileName: 'canvas' },
        rolldownOptions: { output: { codeSplitting: false } },
      },
    });
  } finally {
    rmSync(entryDir, { recursive: true, force: true });
  }
  const outputs = (Array.isArray(result) ? result : [result]).flatMap((item) => item.output);
  const script = outputs.find((chunk) => chunk.type === 'chunk').code;
  const styles = outputs
    .filter((asset) => asset.type === 'asset' && asset.fileName.endsWith('.css'))
    .map((asset) => String(asset.source))
    .join('\n');
  return { script, styles };
}
