// The graph of the repository's top folders: the interface's by its imports,
// the host's by its includes and its CMake links. A cycle between two folders
// means neither can be read, tested or moved without the other, so any cycle
// fails the run; each edge in a cycle names one file that makes it. An edge
// the interface's rules forbid fails the run too: a floor stays below the
// rooms that stand on it.
//
//   node scripts/folderGraph.mjs [--print]
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const uiRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const repoRoot = resolve(uiRoot, '..');
const skipped = new Set(['node_modules', 'dist', 'build', '.git']);

function* filesUnder(dir, wanted) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (skipped.has(entry.name)) continue;
    const path = join(dir, entry.name);
    if (entry.isDirectory()) yield* filesUnder(path, wanted);
    else if (wanted(entry.name)) yield path;
  }
}

function topFolders(root) {
  return readdirSync(root).filter((name) => !skipped.has(name) && !name.startsWith('.') && statSync(join(root, name)).isDirectory());
}

/** Adds `from → to` to the graph, remembering the first file that made the edge. */
function addEdge(graph, from, to, because) {
  if (from === to) return;
  const edges = graph.get(from) ?? new Map();
  graph.set(from, edges);
  if (!edges.has(to)) edges.set(to, because);
}

// `import … from 'x'`, `export … from 'x'`, `import 'x'` and `import('x')`.
const importPattern = /\b(?:import|export)\s+(?:type\s+)?(?:[\w*{}\s,$]+?\s+from\s+)?['"]([^'"]+)['"]|\bimport\(\s*['"]([^'"]+)['"]\s*\)/g;

/** Every import of one interface file by another: the importing folder and file, and the imported module (its path from the root, without extension). */
function* localImports(root) {
  for (const folder of topFolders(root)) {
    // A test is a leaf nothing imports: what it needs says nothing of how the
    // folders stand on each other (the testing helpers import the host's
    // bridge, and the host's tests use those helpers).
    for (const file of filesUnder(join(root, folder), (name) => /\.(tsx?|m?js)$/.test(name) && !/\.test\.tsx?$/.test(name))) {
      for (const match of readFileSync(file, 'utf8').matchAll(importPattern)) {
        const specifier = match[1] ?? match[2];
        if (!specifier.startsWith('.')) continue;
        const target = relative(root, resolve(dirname(file), specifier));
        const [top, ...rest] = target.split(sep);
        // Outside the interface, or one of its own files at the top (a folder imported by its index is not).
        if (top === '..' || (rest.length === 0 && !statSync(join(root, top), { throwIfNoEntry: false })?.isDirectory())) continue;
        yield { folder, file: relative(root, file), top, target: target.split(sep).join('/').replace(/\.(tsx?|m?js)$/, '') };
      }
    }
  }
}

export function interfaceGraph(root = uiRoot) {
  const graph = new Map();
  for (const folder of topFolders(root)) graph.set(folder, graph.get(folder) ?? new Map());
  for (const { folder, file, top } of localImports(root)) addEdge(graph, folder, top, file);
  return graph;
}

/**
 * Edges the interface must not have, each with its reason; `to: '*'` forbids
 * every edge out of the folder.
 */
export const interfaceRules = [
  { from: 'core', to: '*', why: 'the primitives every feature shares stand on nothing of the interface' },
  { from: 'sync', to: 'import', why: 'synchronisation moves records and files; it needs nothing of the import' },
  { from: 'sync', to: 'map', why: 'synchronisation moves records; the map reads them after' },
  { from: 'import', to: 'reader', why: 'the import reads documents through their engines, not through a reader' },
  { from: 'map', to: 'reader', why: 'the map shows a book\'s cards; the reader shows its pages' },
  { from: 'map', to: 'documents', why: 'the session finds where a book is read from; the map keeps the map' },
  { from: 'documents', to: 'reader', why: 'the document engines stand below the readers that show them' },
  { from: 'documents', to: 'import', why: 'the document engines stand below the import that checks documents with them' },
  { from: 'documents', to: 'map', why: 'the document engines know nothing of the map, which uses none of them' },
  { from: 'documents', to: 'dialogs', why: 'an engine asks its caller for a password; the caller asks the reader' },
  { from: 'documents', to: 'l10n', why: 'an engine reports typed errors; its callers word them in the reader\'s language' },
  { from: 'documents', to: 'store', why: 'an engine reads a book through the reader its opener hands in, not through the store' },
];

/** The edges of `graph` that a rule forbids, with the file that makes each. */
export function brokenRules(graph, rules = interfaceRules) {
  const broken = [];
  for (const { from, to, why } of rules) {
    for (const [target, because] of graph.get(from) ?? []) {
      if (to === '*' || to === target) broken.push({ from, to: target, because, why });
    }
  }
  return broken;
}

/**
 * Folders entered only by their front doors: the rest of the interface imports
 * these modules of the folder and none of its others, which stay free to change.
 */
export const interfaceDoors = [
  {
    folder: 'documents',
    doors: ['documents/openPdf', 'documents/drawPdfPage', 'documents/openEpub', 'documents/readingSource'],
    why: 'the readers, the import and the shell open and draw documents through the engines\' front doors',
  },
];

/** The imports from outside a folder that pass by its front doors, with the file that makes each. */
export function passedDoors(root = uiRoot, doors = interfaceDoors) {
  const passed = [];
  for (const { folder, file, top, target } of localImports(root)) {
    const door = doors.find((entry) => entry.folder === top);
    if (!door || folder === top || door.doors.includes(target)) continue;
    passed.push({ from: folder, to: target, because: file, why: door.why });
  }
  return passed;
}

/** The text between a call's parentheses, for every call of `command`. */
function cmakeCalls(text, command) {
  const calls = [];
  const pattern = new RegExp(`\\b${command}\\s*\\(([^)]*)\\)`, 'g');
  for (const match of text.replace(/#.*$/gm, '').matchAll(pattern)) calls.push(match[1].trim().split(/\s+/));
  return calls;
}

export function hostGraph(root = repoRoot) {
  const folders = topFolders(root).filter((folder) => folder !== 'ui');
  const graph = new Map();
  const owner = new Map(); // CMake target → the top folder that declares it
  const links = [];
  for (const folder of folders) {
    for (const file of filesUnder(join(root, folder), (name) => /\.(c|cpp|h|hpp)$|^CMakeLists\.txt$/.test(name))) {
      const text = readFileSync(file, 'utf8');
      const where = relative(root, file);
      if (where.endsWith('CMakeLists.txt')) {
        graph.set(folder, graph.get(folder) ?? new Map());
        for (const [target] of [...cmakeCalls(text, 'add_library'), ...cmakeCalls(text, 'add_executable')]) owner.set(target, folder);
        for (const [target, ...libraries] of cmakeCalls(text, 'target_link_libraries')) links.push({ folder, target, libraries, where });
        continue;
      }
      graph.set(folder, graph.get(folder) ?? new Map());
      for (const match of text.matchAll(/^\s*#\s*include\s+"([^/"]+)\//gm)) {
        if (folders.includes(match[1])) addEdge(graph, folder, match[1], where);
      }
    }
  }
  for (const { folder, libraries, where } of links) {
    for (const library of libraries) {
      if (owner.has(library)) addEdge(graph, folder, owner.get(library), where);
    }
  }
  return graph;
}

/** Every set of folders that reach each other (Tarjan), each as a list of edges. */
export function cycles(graph) {
  const index = new Map();
  const low = new Map();
  const stack = [];
  const found = [];
  let next = 0;
  const visit = (node) => {
    index.set(node, next);
    low.set(node, next++);
    stack.push(node);
    for (const to of graph.get(node)?.keys() ?? []) {
      if (!index.has(to)) {
        visit(to);
        low.set(node, Math.min(low.get(node), low.get(to)));
      } else if (stack.includes(to)) {
        low.set(node, Math.min(low.get(node), index.get(to)));
      }
    }
    if (low.get(node) !== index.get(node)) return;
    const members = [];
    let member;
    do {
      member = stack.pop();
      members.push(member);
    } while (member !== node);
    if (members.length < 2) return;
    const inside = new Set(members);
    const edges = [];
    for (const from of [...inside].sort()) {
      for (const [to, because] of graph.get(from) ?? []) if (inside.has(to)) edges.push({ from, to, because });
    }
    found.push(edges);
  };
  for (const node of [...graph.keys()].sort()) if (!index.has(node)) visit(node);
  return found;
}

function describe(name, graph, print, rules = [], passed = []) {
  const lines = [];
  if (print) {
    lines.push(`${name} folders:`);
    for (const [from, edges] of [...graph].sort()) lines.push(`  ${from} → ${[...edges.keys()].sort().join(', ') || '(nothing)'}`);
  }
  const found = cycles(graph);
  for (const edges of found) {
    lines.push(`${name} cycle between ${[...new Set(edges.map((edge) => edge.from))].join(', ')}:`);
    for (const { from, to, because } of edges) lines.push(`  ${from} → ${to} (${because})`);
  }
  const broken = brokenRules(graph, rules);
  for (const { from, to, because, why } of broken) lines.push(`${name} edge ${from} → ${to} is forbidden (${because}): ${why}`);
  for (const { to, because, why } of passed) lines.push(`${name} import of ${to} passes by the front doors (${because}): ${why}`);
  return { lines, failed: found.length > 0 || broken.length > 0 || passed.length > 0 };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const print = process.argv.includes('--print');
  const results = [describe('Interface', interfaceGraph(), print, interfaceRules, passedDoors()), describe('Host', hostGraph(), print)];
  for (const { lines } of results) if (lines.length) console.log(lines.join('\n'));
  if (results.some((result) => result.failed)) process.exit(1);
  console.log('No cycle between top folders, no forbidden edge, and every folder entered by its front doors.');
}
