import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { ReactElement } from 'react';
import { mapNode } from '../../excerpts/testing/nodes';
import { ExcerptOverlays } from './ExcerptOverlays';
import type { ExcerptCallbacks, FractionRect, SelectionAnchor } from './readerTypes';
import { useExcerptLayer, type ExcerptLayerActions } from './useExcerptLayer';

const anchor: SelectionAnchor = { x: 300, y: 100, bottom: 120 };
const rect: FractionRect = { x: 0.1, y: 0.2, width: 0.3, height: 0.4 };
const locator = { kind: 'epub', cfi: 'epubcfi(/6/4!/4/2/1:0)' } as const;
const marked = mapNode('marked', 'root', 0, { quote: 'marked words', locator });

interface HarnessProps extends ExcerptCallbacks {
  onActions: (actions: ExcerptLayerActions<SelectionAnchor>) => void;
  onCapture: () => void;
  onChosen: () => void;
  placed: boolean;
  capturing: boolean;
}

function Harness(props: HarnessProps): ReactElement {
  const layer = useExcerptLayer<SelectionAnchor>();
  props.onActions(layer.actions);
  return (
    <ExcerptOverlays
      layer={layer}
      nodes={[marked]}
      callbacks={props}
      place={(at) => (props.placed ? at : null)}
      placeRegion={() => (props.placed ? anchor : null)}
      onCapture={props.onCapture}
      capturing={props.capturing}
      onChosen={props.onChosen}
    />
  );
}

function renderLayer(options: { placed?: boolean; capturing?: boolean } = {}) {
  let actions: ExcerptLayerActions<SelectionAnchor> | undefined;
  const props: HarnessProps = {
    onQuote: vi.fn<ExcerptCallbacks['onQuote']>(),
    onUpdateNode: vi.fn<ExcerptCallbacks['onUpdateNode']>(),
    onUpdateNote: vi.fn<ExcerptCallbacks['onUpdateNote']>(),
    onNodeAction: vi.fn<ExcerptCallbacks['onNodeAction']>(),
    onActions: (next) => {
      actions = next;
    },
    onCapture: vi.fn(),
    onChosen: vi.fn(),
    placed: options.placed ?? true,
    capturing: options.capturing ?? false,
  };
  render(<Harness {...props} />);
  const run = (step: (shown: ExcerptLayerActions<SelectionAnchor>) => void) => act(() => step(actions!));
  return { props, run };
}

const toolbar = (name: string) => screen.queryByRole('toolbar', { name });

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('the excerpt layer', () => {
  it('shows one toolbar at a time, and a colour on either closes it and lets the text selection go', () => {
    const { props, run } = renderLayer();
    run((shown) => shown.showSelection('fresh words', locator, anchor));
    expect(toolbar('Selected-text actions')).not.toBeNull();
    run((shown) => shown.showExcerpt('marked', anchor));
    expect(toolbar('Selected-text actions')).toBeNull();
    expect(toolbar('Existing-excerpt actions')).not.toBeNull();
    run((shown) => shown.showSelection('fresh words', locator, anchor));
    expect(toolbar('Existing-excerpt actions')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Add Green excerpt to the mind map' }));
    expect(props.onQuote).toHaveBeenCalledWith({ quote: 'fresh words', locator, color: 'green' });
    expect(toolbar('Selected-text actions')).toBeNull();
    expect(props.onChosen).toHaveBeenCalledTimes(1);

    run((shown) => shown.showExcerpt('marked', anchor));
    fireEvent.click(screen.getByRole('button', { name: 'Change to Blue' }));
    expect(props.onUpdateNode).toHaveBeenCalledWith('marked', { color: 'blue' });
    expect(toolbar('Existing-excerpt actions')).toBeNull();
    expect(props.onChosen).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['a region at rest', {}, false, true],
    ['a region still being dragged', {}, true, false],
    ['a region whose capture is under way', { capturing: true }, false, false],
    ['a region over a page with no place', { placed: false }, false, false],
  ])('offers the colours of %s only when it can be captured', (_case, options, dragging, offered) => {
    const { props, run } = renderLayer(options);
    run((shown) => {
      shown.setRegion(rect);
      shown.setDragging(dragging);
    });
    expect(toolbar('Selected-region actions') !== null).toBe(offered);
    if (!offered) return;
    fireEvent.click(screen.getByRole('button', { name: 'Add Green image excerpt to the mind map' }));
    expect(props.onCapture).toHaveBeenCalledWith('green');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(toolbar('Selected-region actions')).toBeNull();
    run((shown) => expect(shown.region()).toBeNull());
  });

  it('keeps the note editor open where the page has no place, and hides what floats over the page', () => {
    const { props, run } = renderLayer({ placed: false });
    run((shown) => {
      shown.showSelection('fresh words', locator, anchor);
      shown.openNote({ quote: 'fresh words', locator });
    });
    expect(toolbar('Selected-text actions')).toBeNull();
    fireEvent.change(screen.getByPlaceholderText('Write your thoughts…'), { target: { value: 'why?' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save to mind map' }));
    expect(props.onQuote).toHaveBeenCalledWith({ quote: 'fresh words', locator, color: 'yellow', title: 'fresh words', note: 'why?' });
    expect(screen.queryByPlaceholderText('Write your thoughts…')).toBeNull();
    expect(props.onChosen).toHaveBeenCalledTimes(1);
  });
});
