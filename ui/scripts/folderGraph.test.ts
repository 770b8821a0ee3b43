// @vitest-environment node
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { brokenRules, cycles, hostGraph, interfaceGraph, passedDoors, type FolderGraph } from './folderGraph.mjs';

function graphOf(edges: Record<string, string[]>): FolderGraph {
  return new Map(Object.entries(edges).map(([from, tos]) => [from, new Map(tos.map((to) => [to, `${from}/file`]))]));
}

const roots: string[] = [];
afterAll(() => roots.forEach((root) => rmSync(root, { recursive: true, force: true })));

function tree(files: Record<string, string>): string {
  const root = mkdtempSync(join(tmpdir(), 'folder-graph-'));
  roots.push(root);
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  return root;
}

const cycleSets = (graph: FolderGraph) => cycles(graph).map((edges) => [...new Set(edges.map((edge) => edge.from))].sort());

describe('folder cycles', () => {
  it.each<{ name: string; edges: Record<string, string[]>; found: string[][] }>([
    { name: 'a layered graph', edges: { a: ['b', 'c'], b: ['c'], c: [] }, found: [] },
    { name: 'two folders', edges: { a: ['b'], b: ['a'] }, found: [['a', 'b']] },
    { name: 'three folders round, beside a leaf', edges: { a: ['b', 'd'], b: ['c'], c: ['a'], d: [] }, found: [['a', 'b', 'c']] },
    { name: 'two separate cycles', edges: { a: ['b'], b: ['a', 'c'], c: ['d'], d: ['c'] }, found: [['a', 'b'], ['c', 'd']] },
  ])('$name', ({ edges, found }) => {
    expect(cycleSets(graphOf(edges)).sort()).toEqual(found);
  });

  it('reads the interface folders by their imports, leaving tests and packages out', () => {
    const root = tree({
      'shell/App.tsx': "import { a } from '../account/a';\nimport type { B } from '../store/b';\nconst later = import('../map/m');\nimport { t } from '../l10n';",
      'account/a.ts': "export { s } from '../store/s';\nimport 'react';",
      'account/a.test.ts': "import { App } from '../shell/App';",
      'store/s.ts': "import './local';\nimport config from '../vite.config';",
      'l10n/index.ts': '',
      'vite.config.ts': '',
    });
    const graph = interfaceGraph(root);
    expect(Object.fromEntries([...graph].map(([from, edges]) => [from, [...edges.keys()].sort()]))).toEqual({
      shell: ['account', 'l10n', 'map', 'store'],
      account: ['store'],
      l10n: [],
      store: [],
    });
    expect(cycles(graph)).toEqual([]);
  });

  it('names each edge a rule forbids, by the file that makes it', () => {
    const rules = [
      { from: 'floor', to: '*', why: 'below everything' },
      { from: 'low', to: 'high', why: 'stays low' },
    ];
    const graph = graphOf({ floor: ['low'], low: ['floor', 'high'], high: ['low', 'floor'] });
    expect(brokenRules(graph, rules).map(({ from, to, because }) => `${from}→${to} ${because}`)).toEqual([
      'floor→low floor/file',
      'low→high low/file',
    ]);
    expect(brokenRules(graphOf({ low: ['floor'], high: ['low'] }), rules)).toEqual([]);
  });

  it('names each import that passes by a folder\'s front doors, leaving the folder\'s own files and tests alone', () => {
    const root = tree({
      'engine/door.ts': "export { open } from './inner/open';",
      'engine/inner/open.ts': "import { size } from '../inner/size';",
      'engine/inner/size.ts': '',
      'reader/view.ts': "import { open } from '../engine/door';\nimport type { Size } from '../engine/inner/size';",
      'reader/later.ts': "const later = import('../engine/inner/open.ts');",
      'reader/view.test.ts': "import { open } from '../engine/inner/open';",
    });
    const doors = [{ folder: 'engine', doors: ['engine/door'], why: 'one way in' }];
    expect(passedDoors(root, doors).map(({ to, because }) => `${to} ${because}`).sort()).toEqual([
      'engine/inner/open reader/later.ts',
      'engine/inner/size reader/view.ts',
    ]);
  });

  it('reads the host folders by their includes and their CMake links', () => {
    const root = tree({
      'core/CMakeLists.txt': 'add_library(core_lib STATIC core.cpp)\n',
      'core/core.cpp': '#include "core/core.hpp"\n',
      'plugin/CMakeLists.txt': 'add_library(plugin_lib STATIC plugin.cpp)\ntarget_link_libraries(plugin_lib PUBLIC\n  core_lib) # links the core\n',
      'plugin/plugin.cpp': '#include <vector>\n',
      'app/CMakeLists.txt': 'add_executable(app main.cpp)\n',
      'app/main.cpp': '#include "plugin/plugin.hpp"\n',
      'core/uses_app.hpp': '#include "app/main.hpp"\n',
    });
    const found = cycles(hostGraph(root));
    expect(found.map((edges) => edges.map(({ from, to, because }) => `${from}→${to} ${because}`).sort())).toEqual([
      ['app→plugin app/main.cpp', 'core→app core/uses_app.hpp', 'plugin→core plugin/CMakeLists.txt'],
    ]);
  });
});
