// The open map's dialogs as a chunk loaded after the library's first frame;
// nothing here waits for that chunk until a card's dialog is to show.
import { Suspense, type ReactElement } from 'react';
import { chunkComponent } from '../../reader/common/chunkComponent';
import { useStateField } from '../../core/useStateField';
import type { MapWorkspace } from '../../map/workspace';
// The dialogs' sheet stays in the start's sheet, where the cascade expects it.
import '../../map/map.css';

export const MapDialogsChunk = chunkComponent(() => import('./MapDialogs').then((chunk) => chunk.MapDialogs));

export function MapDialogs({ workspace }: { workspace: MapWorkspace }): ReactElement | null {
  const shown = useStateField(workspace, (state) => Boolean(state.paletteNodeId || state.menuNodeId || state.noteNodeId));
  return shown ? (
    <Suspense fallback={null}>
      <MapDialogsChunk workspace={workspace} />
    </Suspense>
  ) : null;
}
