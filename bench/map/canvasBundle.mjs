// Builds, from the sources, a script that draws the map canvas alone over the
// page: `window.tervalonCanvas.show(nodes)` mounts it full-window with the
// given nodes, `setNodes(nodes)` hands it a new list as the workspace does after
// an edit. Returns the script and the canvas's style sheet.
import { join } from 'node:path';
import { bundleEntry, publishing, scriptOf, uiDir } from '../uiBundle.mjs';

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
  const outputs = await bundleEntry({
    entrySource: entrySource(join(uiDir, 'map/canvas/MapCanvas.tsx')),
    globalName: 'tervalonCanvas',
    fileName: 'canvas',
    tempPrefix: 'tervalon-canvas-',
    minify: process.env.TERVALON_BENCH_NOMINIFY ? false : true,
    resolve: {
      alias: { react: join(uiDir, 'node_modules/react'), 'react-dom': join(uiDir, 'node_modules/react-dom') },
    },
  });
  const script = publishing(scriptOf(outputs), 'tervalonCanvas');
  const styles = outputs
    .filter((asset) => asset.type === 'asset' && asset.fileName.endsWith('.css'))
    .map((asset) => String(asset.source))
    .join('\n');
  return { script, styles };
}
