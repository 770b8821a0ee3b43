// Lets the work a test started run to its end: promise chains, host answers,
// IndexedDB requests, zero-delay timers, and the React updates they cause.
import { act } from '@testing-library/react';

// Taken before any test fakes the clock: settling turns the real event loop
// and never moves a fake clock forward.
const realSetTimeout = globalThis.setTimeout;

// Each turn lets React render what the turn before changed, so a chain that
// waits on a render (an effect that calls the host) also gets to its end.
const turns = 20;

function nextTurn(): Promise<void> {
  return new Promise((resolve) => realSetTimeout(resolve, 0));
}

export async function settle(): Promise<void> {
  for (let turn = 0; turn < turns; turn += 1) await act(nextTurn);
}
