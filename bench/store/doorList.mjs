// The store's `list` of 5,000 nodes through the host's IPC door, timed in the
// page from the call to the parsed answer, against the same request to the
// store's own line harness on the same database, timed from the line sent to
// the answer read and parsed. Medians of repeated calls.
//
// node bench/store/doorList.mjs HARNESS_PATH [nodes] [repeats]
import { spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { createInterface } from 'node:readline';
import { startHost } from '../../e2e/host/harness.mjs';

const [harnessPath, nodeCountText = '5000', repeatText = '15'] = process.argv.slice(2);
if (!harnessPath) throw new Error('usage: doorList.mjs HARNESS_PATH [nodes] [repeats]');
const nodeCount = Number(nodeCountText);
const repeats = Number(repeatText);
const bookId = randomUUID();
const listRequest = { action: 'list', args: { table: 'nodes' } };
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function cards(from, to) {
  const nodes = [];
  for (let c = from; c < to; c += 1) {
    nodes.push({
      id: randomUUID(), bookId, parentId: null, order: c, title: `Excerpt ${c}`,
      quote: 'A passage of the book, as a reader would select it on a page. '.repeat(3),
      locator: { kind: 'pdf', page: c, rects: [{ x: 0.1, y: 0.2, width: 0.5, height: 0.02 }] },
      color: 'yellow', tags: ['one', 'two'], createdAt: 1_700_000_000_000 + c, updatedAt: 1_700_000_000_000 + c,
    });
  }
  return nodes;
}

/** Runs in the page: `repeats` list calls through the bridge, each timed to its parsed answer. */
async function timeDoor({ request, repeats }) {
  const times = [];
  let count = 0;
  for (let i = 0; i < repeats; i += 1) {
    const started = performance.now();
    const nodes = await window.__TERVALON_IPC__.invoke('local_storage', request);
    times.push(performance.now() - started);
    count = nodes.length;
  }
  return { times, count };
}

async function timeHarness(database) {
  const child = spawn(harnessPath, [database], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const times = [];
  let count = 0;
  for (let i = 0; i < repeats; i += 1) {
    const started = performance.now();
    child.stdin.write(`${JSON.stringify(listRequest)}\n`);
    const { value } = await lines.next();
    count = JSON.parse(value).ok.length;
    times.push(performance.now() - started);
  }
  child.stdin.end();
  return { times, count };
}

const host = await startHost();
try {
  await host.waitForPage();
  for (let from = 0; from < nodeCount; from += 500) {
    const nodes = cards(from, Math.min(nodeCount, from + 500));
    const stored = await host.invoke('local_storage', { action: 'commit', args: { nodes, removedIds: [], records: [] } });
    if (!stored.ok) throw new Error(stored.error);
  }
  const door = await host.runWithScript('', '__TERVALON_IPC__', timeDoor, { request: listRequest, repeats });
  const harness = await timeHarness(`${host.appData}/tervalon.sqlite`);
  if (door.count !== nodeCount || harness.count !== nodeCount) throw new Error(`listed ${door.count} and ${harness.count} nodes`);
  const doorMs = median(door.times);
  const harnessMs = median(harness.times);
  console.log(`list of ${nodeCount} nodes, median of ${repeats}: door ${doorMs.toFixed(1)} ms, harness ${harnessMs.toFixed(1)} ms, ${(doorMs / harnessMs).toFixed(2)}x`);
} finally {
  await host.stop();
}
