// A component whose code is a chunk loaded on demand. Once loaded, by its
// first render or ahead of it by `load`, it renders at once: a plain lazy
// component would still suspend for a frame on its first render, showing its
// fallback for a moment even though its code is there. Each place keeps the
// type it first rendered: React may finish a place that waited for its code
// as the lazy wrapper, and the loaded component in its stead at the next
// render would be a new type to React, which throws the whole tree under it
// away and builds it again (a reader half-way through its book, its selection
// and toolbars with it).
import { lazy, useState, type ComponentType, type ReactElement } from 'react';
import { lateModule } from '../../core/lateModule';

export interface ChunkComponent<P extends object> {
  (props: P): ReactElement;
  /** Loads the chunk, once; a failed load is tried again at the next call. */
  load(): Promise<ComponentType<P>>;
}

export function chunkComponent<P extends object>(importChunk: () => Promise<ComponentType<P>>): ChunkComponent<P> {
  const chunk = lateModule(importChunk);
  const Suspending = lazy(() => chunk.load().then((component) => ({ default: component })));
  function Chunk(props: P): ReactElement {
    const [Shown] = useState<ComponentType<P>>(() => chunk.loaded() ?? Suspending);
    return <Shown {...props} />;
  }
  return Object.assign(Chunk, { load: chunk.load });
}
