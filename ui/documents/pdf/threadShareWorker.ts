// A worker that never sleeps, so that the system shares a core with it as it
// does with the engine's worker drawing a page, and says after each slice how
// much of the wall it ran. The page ends it when no bound asks any more.
import { spinThreadShareSlice } from './threadShareSlice';

const sliceMs = 50;
const post = (self as unknown as { postMessage(message: unknown): void }).postMessage.bind(self);

for (;;) post(spinThreadShareSlice(() => performance.now(), sliceMs));
