// One card of the map. It shows the node and reports what the reader does with
// it; it changes nothing itself.

import { memo, useCallback, useEffect, useMemo, useState, type CSSProperties, type MouseEvent, type ReactElement } from 'react';
import type { NodeProps } from '@xyflow/react';
import { translate, useLanguage } from '../../l10n';
import type { MapNode } from '../../store/types';
import { pictureSize } from '../../core/pictureSize';
import { useShownPicture } from '../../core/useShownPicture';
import { cardColors } from '../../excerpts/palette';
import type { CardData, CardNode } from './cards';
import { FloatingNodeToolbar } from './FloatingNodeToolbar';

function kindKey(item: MapNode, rootCard: boolean): string {
  if (rootCard) return 'app.fb7110265b02';
  if (item.image) return 'app.c2d24102c69e';
  if (item.note) return 'app.cb048083f2a9';
  if (item.quote) return 'app.bc38e1daaf3f';
  return 'app.788db1cfec2a';
}

/** The card's own buttons act alone: their clicks neither select the card nor open its menu. */
function only(action: () => void) {
  return (event: MouseEvent) => {
    event.stopPropagation();
    action();
  };
}

const stopClick = (event: MouseEvent) => event.stopPropagation();

/** A card's picture is made to three times the 204 × 140 px it takes at most, for zoom and dense screens. */
const cardPictureBox = { width: 612, height: 420 };

/**
 * The picture at the size the card shows it, or in its place a plain box: a
 * picture of a few kilobytes may declare more pixels than the page can hold.
 * While its small copy is made, an empty box of its shape holds its place.
 */
function CardPicture({ image, label, title }: { image: string; label: string; title?: string }): ReactElement {
  const shown = useShownPicture(image, cardPictureBox);
  const shape = useMemo(() => pictureSize(image), [image]);
  if (!shown) {
    const style = shape ? { aspectRatio: `${shape.width} / ${shape.height}` } : undefined;
    return <div className="canvas-card-image canvas-card-image-pending" role="img" aria-label={label} style={style} />;
  }
  if (!shown.url) return <div className="canvas-card-image canvas-card-image-withheld" role="img" aria-label={label} title={title} />;
  return <img className="canvas-card-image" src={shown.url} alt={label} draggable={false} />;
}

interface CardFaceProps {
  id: string;
  data: CardData;
  /** The card's title shows as its tooltip; not while it is dragged (see `MapCard`). */
  tooltips: boolean;
  onPointerLeave: () => void;
}

/** The card's face; it depends on its data alone, so moving the card does not redraw it. */
const CardFace = memo(function CardFace({ id, data, tooltips, onPointerLeave }: CardFaceProps): ReactElement {
  useLanguage();
  const { item, handlers, childCount } = data;
  const rootCard = data.mainRoot || data.focusedRoot;
  const colours = cardColors(item, rootCard);
  const classes = ['canvas-card'];
  if (rootCard) classes.push('is-root');
  if (item.color) classes.push('has-custom-color');
  if (data.selected) classes.push('is-selected');
  if (data.dropTarget) classes.push('is-drop-target');
  const style = {
    '--card-fill': colours.fill,
    '--card-strong': colours.strong,
    '--card-ink': colours.ink,
  } as CSSProperties;
  const title = item.title;
  const tooltip = (text: string) => (tooltips ? text : undefined);
  const folded = item.collapsed === true;

  return (
    <div className={classes.join(' ')} style={style} onPointerLeave={onPointerLeave}>
      {data.dropTarget && <div className="map-drop-hint">{translate('map.dropChild')}</div>}
      <div className="canvas-card-top">
        <span>{translate(kindKey(item, rootCard))}</span>
        <button
          type="button"
          className="canvas-card-menu nodrag nopan"
          aria-label={translate('app.8865ac1c54fe', { p0: title })}
          title={tooltip(translate('app.8865ac1c54fe', { p0: title }))}
          onClick={only(() => handlers.menu(item))}
          onDoubleClick={stopClick}
        >
          ···
        </button>
      </div>
      {item.image ? (
        <CardPicture image={item.image} label={title} title={tooltip(title)} />
      ) : (
        <div className="canvas-card-body" title={tooltip(title)}>
          {title}
        </div>
      )}
      {item.note && <div className="canvas-card-note">{item.note}</div>}
      {item.tags && item.tags.length > 0 && (
        <div className="canvas-card-tags">
          {item.tags.map((tag) => (
            <span key={tag}>#{tag}</span>
          ))}
        </div>
      )}
      {(item.quote || item.image) && (
        <div className="canvas-card-source">
          {item.locator ? (
            <button
              type="button"
              className="nodrag nopan"
              aria-label={translate('app.eaf0a1232d5a', { p0: title })}
              onClick={only(() => handlers.select(item))}
              onDoubleClick={stopClick}
            >
              {translate('app.e8952ea03f91')}
              {item.locator.kind === 'pdf' && translate('app.c25b5cb890c5', { p0: item.locator.page })}
            </button>
          ) : (
            translate('app.bc38e1daaf3f')
          )}
        </div>
      )}
      {childCount > 0 && (
        <button
          type="button"
          className="canvas-card-toggle nodrag nopan"
          aria-label={translate(folded ? 'app.fca60f00dac0' : 'app.c06128a7ad35', { p0: title, p1: childCount })}
          title={tooltip(translate(folded ? 'app.0f2a9dd5d027' : 'app.f731dcdc7274'))}
          onClick={only(() => handlers.toggle(item))}
          onDoubleClick={stopClick}
        >
          {folded ? '+' : '−'}
        </button>
      )}
      {data.toolbar && <FloatingNodeToolbar cardId={id} node={item} onAction={handlers.action} />}
    </div>
  );
});

/**
 * The host's engine kept a card's title tooltip shown as its drag began over
 * the book for long after the drop. A dragged card has no titles, from the
 * drag's start until the pointer has left it, so that the engine has none to
 * keep or to show again where the card was dropped.
 */
export function MapCard({ id, data, dragging }: NodeProps<CardNode>): ReactElement {
  const [dragged, setDragged] = useState(false);
  useEffect(() => {
    if (dragging) setDragged(true);
  }, [dragging]);
  const left = useCallback(() => {
    if (!dragging) setDragged(false);
  }, [dragging]);
  return <CardFace id={id} data={data} tooltips={!dragging && !dragged} onPointerLeave={left} />;
}
