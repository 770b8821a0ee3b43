// The host's writes beside a chosen place, as the interface tests see them:
// the pieces gather beside it, and only a commit puts them in place.
import type { FakeBridge } from './fakeBridge';

export interface BesideWrites {
  /** What the place holds: null until a write was committed. */
  placed: string | null;
  /** Writes ended with nothing put in place. */
  discarded: number;
}

/** Answers `write_beside`, `commit_beside` and `discard_beside` on `bridge`, with the write's id 7. */
export function answerBesideWrites(bridge: FakeBridge): BesideWrites {
  const state: BesideWrites = { placed: null, discarded: 0 };
  let beside = '';
  bridge.handlers['plugin:fs|write_beside'] = (bytes, options) => {
    const text = new TextDecoder().decode(bytes as Uint8Array);
    const adding = options?.headers?.['Tervalon-Options'] !== undefined;
    beside = adding ? beside + text : text;
    return adding ? null : 7;
  };
  bridge.handlers['plugin:fs|commit_beside'] = () => {
    state.placed = beside;
    return null;
  };
  bridge.handlers['plugin:fs|discard_beside'] = () => {
    state.discarded += 1;
    return null;
  };
  return state;
}
