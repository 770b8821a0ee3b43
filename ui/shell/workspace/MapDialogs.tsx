import type { ReactElement } from 'react';
import { NodeMenuDialog } from '../../map/NodeMenuDialog';
import { NoteDialog } from '../../map/NoteDialog';
import { PaletteDialog } from '../../map/PaletteDialog';
import { listMoveTargets, mainRootOf } from '../../map/tree';
import { useMapWorkspace } from '../../map/useMapWorkspace';
import type { MapWorkspace } from '../../map/workspace';

/** The open map's note, palette and node-menu dialogs, each shown while its card is chosen. */
export function MapDialogs({ workspace }: { workspace: MapWorkspace }): ReactElement {
  const { nodes, paletteNodeId, paletteAnchor, menuNodeId, noteNodeId, noteText, pasteSource } = useMapWorkspace(workspace);
  const paletteNode = paletteNodeId ? nodes.find((node) => node.id === paletteNodeId) : undefined;
  const menuNode = menuNodeId ? nodes.find((node) => node.id === menuNodeId) : undefined;
  const noteNode = noteNodeId ? nodes.find((node) => node.id === noteNodeId) : undefined;
  return (
    <>
      {noteNode && (
        <NoteDialog
          node={noteNode}
          text={noteText}
          onText={workspace.setNoteText}
          onSave={() => void workspace.saveNote()}
          onClose={workspace.closeNoteDialog}
        />
      )}
      {paletteNode && (
        <PaletteDialog
          node={paletteNode}
          anchor={paletteAnchor}
          onColor={(color) => void workspace.chooseColor(color)}
          onStyle={(style) => void workspace.chooseStyle(style)}
          onClose={workspace.closePalette}
        />
      )}
      {menuNode && (
        <NodeMenuDialog
          node={menuNode}
          nodes={nodes}
          moveTargets={listMoveTargets(nodes, menuNode.id)}
          mainRootId={mainRootOf(nodes)?.id ?? null}
          pasteSource={pasteSource}
          commands={workspace}
          onClose={workspace.closeNodeMenu}
        />
      )}
    </>
  );
}
