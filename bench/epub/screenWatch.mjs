// The screen watcher of watch-screen.js (ended by a signal), and when a screen settled: the time
// from an action to the first picture of the screen that already looks as it
// does once everything has stopped moving.
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const script = fileURLToPath(new URL('./watch-screen.js', import.meta.url));

export function watchScreen() {
  const child = spawn('gjs', [script], { stdio: ['ignore', 'pipe', 'inherit'] });
  const frames = [];
  let rest = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    rest += chunk;
    const lines = rest.split('\n');
    rest = lines.pop();
    for (const line of lines) {
      const [at, data] = line.split(' ');
      if (data) frames.push({ at: Number(at), pixels: Buffer.from(data, 'base64') });
    }
  });
  return {
    frames,
    stop: () =>
      new Promise((resolve) => {
        child.on('exit', resolve);
        child.kill('SIGTERM');
      }),
  };
}

// Mean difference per colour byte below which two pictures count as the same screen.
const sameScreen = 1.5;

function distance(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; i += 1) sum += Math.abs(a[i] - b[i]);
  return sum / a.length;
}

/** Milliseconds from `start` to the first picture after it that matches the last picture before `end`. */
export function settledAfter(frames, start, end) {
  const during = frames.filter((frame) => frame.at >= start && frame.at <= end);
  const before = frames.filter((frame) => frame.at < start).at(-1);
  const last = during.at(-1) ?? before;
  if (!last || !during.length) return null;
  const first = [before, ...during].filter(Boolean).find((frame, index, all) => {
    if (distance(frame.pixels, last.pixels) >= sameScreen) return false;
    // It must stay that way: no later picture moves away from the settled screen.
    return all.slice(index).every((later) => distance(later.pixels, last.pixels) < sameScreen);
  });
  return first ? Math.max(0, first.at - start) : null;
}
