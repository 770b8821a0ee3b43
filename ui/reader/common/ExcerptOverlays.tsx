// Draws what the excerpt layer holds and turns its buttons into the map's
// edits; the reader says where its anchors are now and captures regions.
import type { ReactElement } from 'react';
import type { PaletteKey } from '../../excerpts/palette';
import type { MapNode } from '../../store/types';
import { DictionaryPanel } from './DictionaryPanel';
import { draftFromNode } from './draftFromNode';
import { ExcerptToolbar } from './ExcerptToolbar';
import { NoteEditor } from './NoteEditor';
import type { ExcerptCallbacks, FractionRect, SelectionAnchor } from './readerTypes';
import { RegionToolbar } from './RegionToolbar';
import { saveNote } from './saveNote';
import { SelectionToolbar } from './SelectionToolbar';
import type { ExcerptLayer } from './useExcerptLayer';

export interface ExcerptOverlaysProps<A> {
  layer: ExcerptLayer<A>;
  nodes: readonly MapNode[];
  callbacks: ExcerptCallbacks;
  /** Where an anchor is on the screen now; null while the page has no place, which hides what floats over it. */
  place: (anchor: A) => SelectionAnchor | null;
  placeRegion: (rect: FractionRect) => SelectionAnchor | null;
  onCapture: (color: PaletteKey) => void;
  /** A capture under way hides the region's colours. */
  capturing?: boolean;
  /** After a colour is chosen or a note saved: the reader lets its text selection go. */
  onChosen?: () => void;
}

export function ExcerptOverlays<A>(props: ExcerptOverlaysProps<A>): ReactElement {
  const { layer, callbacks, place } = props;
  const { toolbar, region, dragging, dictionary, note, actions } = layer;
  const toolbarAt = toolbar && place(toolbar.anchor);
  const target = toolbar?.kind === 'excerpt' ? props.nodes.find((node) => node.id === toolbar.nodeId) : undefined;
  const regionAt = region && !dragging && !props.capturing ? props.placeRegion(region) : null;
  const dictionaryAt = dictionary && place(dictionary.anchor);

  return (
    <>
      {toolbarAt && toolbar?.kind === 'selection' && (
        <SelectionToolbar
          selection={{ quote: toolbar.quote, anchor: toolbarAt }}
          onColor={(color) => {
            callbacks.onQuote({ quote: toolbar.quote, locator: toolbar.locator, color });
            actions.closeToolbars();
            props.onChosen?.();
          }}
          onNote={() => {
            actions.openNote({ quote: toolbar.quote, locator: toolbar.locator });
            actions.closeToolbars();
          }}
          onDictionary={() => {
            actions.openDictionary({ quote: toolbar.quote, anchor: toolbar.anchor });
            actions.closeToolbars();
          }}
        />
      )}
      {toolbarAt && toolbar?.kind === 'excerpt' && target && (
        <ExcerptToolbar
          selection={{ quote: target.quote ?? '', anchor: toolbarAt }}
          node={target}
          onColor={(color) => {
            callbacks.onUpdateNode(target.id, { color });
            actions.closeToolbars();
            props.onChosen?.();
          }}
          onNote={() => {
            if (target.locator) actions.openNote({ quote: target.quote ?? '', locator: target.locator, node: target });
            actions.closeToolbars();
          }}
          onAction={(action, value) => {
            actions.closeToolbars();
            callbacks.onNodeAction(action, target, value);
          }}
          onDictionary={() => {
            actions.openDictionary({ quote: target.quote ?? '', anchor: toolbar.anchor });
            actions.closeToolbars();
          }}
          onRepeat={() => {
            const draft = draftFromNode(target);
            actions.closeToolbars();
            if (draft) callbacks.onQuote(draft);
          }}
        />
      )}
      {regionAt && <RegionToolbar anchor={regionAt} onColor={props.onCapture} onCancel={() => actions.setRegion(null)} />}
      {dictionaryAt && dictionary && (
        <DictionaryPanel selection={{ quote: dictionary.quote, anchor: dictionaryAt }} onClose={actions.closeDictionary} />
      )}
      {note && (
        <NoteEditor
          draft={note}
          onClose={actions.closeNote}
          onSave={(text) => {
            saveNote(note, text, callbacks.onUpdateNote, callbacks.onQuote);
            actions.closeNote();
            props.onChosen?.();
          }}
        />
      )}
    </>
  );
}
