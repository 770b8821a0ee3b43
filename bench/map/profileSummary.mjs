// The functions that took the most time in the profiles BENCH_PROFILE wrote
// (bench/map/mapCanvas.mjs), added up over every profile whose name holds the
// filter, by time spent in the function itself and under it, per profile:
//   node bench/map/profileSummary.mjs FOLDER [FILTER] [LINES]
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const [folder, filter = '', lines = '25'] = process.argv.slice(2);
const files = readdirSync(folder).filter((name) => name.endsWith('.cpuprofile') && name.includes(filter));
const self = new Map();
const total = new Map();
const ignored = new Set(['(idle)', '(root)']);

for (const file of files) {
  const profile = JSON.parse(readFileSync(join(folder, file), 'utf8'));
  const nodes = new Map(profile.nodes.map((node) => [node.id, node]));
  const parents = new Map();
  for (const node of profile.nodes) for (const child of node.children ?? []) parents.set(child, node.id);
  const keyOf = (node) => {
    const { functionName, url, lineNumber } = node.callFrame;
    return `${functionName || '(anonymous)'} ${url.split('/').pop()}:${lineNumber + 1}`;
  };
  const sampleTime = new Map();
  profile.samples.forEach((id, index) => {
    sampleTime.set(id, (sampleTime.get(id) ?? 0) + (profile.timeDeltas[index + 1] ?? 0) / 1000);
  });
  for (const [id, ms] of sampleTime) {
    const node = nodes.get(id);
    if (ignored.has(node.callFrame.functionName)) continue;
    self.set(keyOf(node), (self.get(keyOf(node)) ?? 0) + ms);
    // Each function once per sample, however deep it recurs.
    const seen = new Set();
    for (let at = id; at !== undefined; at = parents.get(at)) {
      const key = keyOf(nodes.get(at));
      if (seen.has(key)) continue;
      seen.add(key);
      total.set(key, (total.get(key) ?? 0) + ms);
    }
  }
}

const top = (table) =>
  [...table]
    .filter(([key]) => !key.startsWith('(root)') && !key.startsWith('(idle)'))
    .sort((a, b) => b[1] - a[1])
    .slice(0, Number(lines))
    .map(([key, ms]) => `${(ms / files.length).toFixed(2).padStart(8)} ms  ${key}`)
    .join('\n');
console.log(`${files.length} profiles matching "${filter}"; per profile\n\nself:\n${top(self)}\n\ntotal:\n${top(total)}`);
