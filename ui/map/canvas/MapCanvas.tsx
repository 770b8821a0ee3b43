// The open book's map as a pannable, zoomable tree of cards. The canvas lays
// the map out, fits the view and scores drops; every change of the map itself
// is reported to the workspace through the handlers, which run the edits.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactElement } from 'react';
import {
  applyNodeChanges,
  Background,
  BackgroundVariant,
  Controls,
  ReactFlow,
  ReactFlowProvider,
  useReactFlow,
  useStore,
  useStoreApi,
  type Edge,
  type NodeChange,
  type NodeMouseHandler,
  type OnNodeDrag,
} from '@xyflow/react';
import '@xyflow/react/dist/style.css';
import './canvas.css';
import type { MapNode } from '../../store/types';
import type { NodeAction, Point } from '../mapTypes';
import { holdsNode, mainRootOf } from '../tree';
import { buildCards, cardRect, hasSize, isMeasured, type BuiltCards, type CardHandlers, type CardNode } from './cards';
import { createCardHeightMemory, type CardHeightMemory } from './cardHeightMemory';
import { cardsNearView, everyCard } from './cardsNearView';
import { DetachZone } from './DetachZone';
import { buildEdgeLines, linesNearView, parentIndexes, type EdgeLine } from './edgeLines';
import { isInside, pointerOf } from './dragPointer';
import { findDropTarget } from './findDropTarget';
import { arrivedCard } from './arrivedCard';
import { boundsOf, fitButtonViewport, fitViewport, revealViewport } from './fitViewport';
import { FitMapButton } from './FitMapButton';
import { followReveal, type Reveal } from './followReveal';
import { cardsOverlap, isSingleAddition, rememberRebuild, type RebuildMemory } from './holdPositions';
import { MapCard } from './MapCard';
import { MapEdges } from './MapEdges';
import { createCardHeights, measureCards, seeCards } from './measuredHeights';
import { placeIndexMemory, placeMemory } from './shownItems';
import { applyCardChanges, type CardChange } from './cardChanges';
import { nextTreeLayout, type LayoutPlaces, type TreeLayout } from './treeLayout';
import { areaOfKey, viewKey } from './viewArea';
import { nextVisibleTree, type TreeStep, type VisibleTree } from './visibleTree';
import { nextTask } from '../../core/pageTasks';

export interface MapCanvasProps {
  nodes: MapNode[];
  /** The map panel is visible. */
  active: boolean;
  selectedId: string | null;
  focusId: string | null;
  onSelect: (node: MapNode) => void;
  onMenu: (node: MapNode) => void;
  onAction: (action: NodeAction, node: MapNode, anchor?: Point) => void;
  onToggle: (node: MapNode) => void;
  onDrop: (nodeId: string, position: Point, targetId: string | null) => void;
  onDetach: (nodeId: string) => void;
  /** Heights of cards drawn before, kept beyond this canvas; without it the canvas keeps its own. */
  heightMemory?: CardHeightMemory;
}

const nodeTypes = { card: MapCard };
const proOptions = { hideAttribution: true };
const origin: Point = { x: 0, y: 0 };
const noTree = { visible: [], shape: 0, step: null };
/** What a large map's canvas lays out while its first drawing is prepared. */
const noNodes: MapNode[] = [];
/**
 * Up to this many cards every card stays drawn, so the keyboard reaches each
 * of them. Beyond it React Flow holds only the cards near the view
 * (`cardsNearView`), and draws and measures only those: the others take the
 * height they had when last drawn, or one worked out from what they show,
 * so that a large map lays out and shows without drawing every card, and an
 * edit that moves the whole tree redraws only what shows.
 */
export const drawAllUpTo = 200;
/** Fits of a large map's first view, each after the cards it brought near were measured, before it stands as it is. */
const fitRounds = 6;
const minZoom = 0.01;
const maxZoom = 2;
const noViewKey = () => '';
/** Changes of React Flow's up to this many cards are applied to each card found alone, more by a walk of the list. */
const cardsFoundAlone = 4;

interface DragState {
  id: string;
  /** Only a card with a parent can be made independent. */
  hasParent: boolean;
  from: Point;
  over: boolean;
  target: string | null;
}

/** The cards a step of the visible tree brought into it. */
function broughtBy(step: TreeStep | null): Set<string> | null {
  if (step?.kind === 'added') return new Set([step.node.id]);
  if (step?.kind === 'unfolded') return new Set(step.branch.map((node) => node.id));
  return null;
}

export function MapCanvas(props: MapCanvasProps): ReactElement {
  return (
    <ReactFlowProvider>
      <CanvasFlow {...props} />
    </ReactFlowProvider>
  );
}

function CanvasFlow(props: MapCanvasProps): ReactElement {
  const { active, selectedId, focusId } = props;
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });
  const handlers = useMemo<CardHandlers>(
    () => ({
      select: (node) => latest.current.onSelect(node),
      menu: (node) => latest.current.onMenu(node),
      action: (action, node, anchor) => latest.current.onAction(action, node, anchor),
      toggle: (node) => latest.current.onToggle(node),
    }),
    [],
  );

  const [cards, setCards] = useState<CardNode[]>([]);
  const flowStore = useStoreApi<CardNode, Edge>();
  // A large map's first drawing: the list its visible tree, heights and
  // layout were prepared for, a task each, before its cards are built.
  const [prepared, setPrepared] = useState<MapNode[] | null>(null);
  const preparing = cards.length === 0 && props.nodes.length > drawAllUpTo && prepared !== props.nodes;
  // Until then the canvas shows no card.
  const nodes = preparing ? noNodes : props.nodes;
  // The cards as last set, for handlers that run between renders.
  const cardsRef = useRef(cards);
  // The cards React Flow was handed last.
  const heldRef = useRef<CardNode[]>([]);
  // The last build of the cards, which the next starts from, and the shape of the tree it showed.
  const lastBuild = useRef<{ built: BuiltCards; shape: number } | null>(null);
  // Where each card's parent stands in the cards of a large map, for the shape its cards were last built for.
  const cardParents = useRef<{ shape: number; parents: Int32Array | null }>({ shape: -1, parents: null });
  const showCards = useCallback((next: CardNode[]) => {
    cardsRef.current = next;
    setCards(next);
  }, []);
  // Heights by card (measured, remembered or estimated); the version changes when a measured one does.
  const known = useRef(createCardHeights());
  const ownMemory = useRef<CardHeightMemory | null>(null);
  const heightMemory = props.heightMemory ?? (ownMemory.current ??= createCardHeightMemory());
  // The cards whose height changed since the layout was last brought up to date.
  const resized = useRef(new Set<string>());
  const [heightsVersion, setHeightsVersion] = useState(0);
  const [toolbarId, setToolbarId] = useState<string | null>(null);
  const [zone, setZone] = useState<{ over: boolean } | null>(null);
  const zoneRef = useRef<HTMLDivElement>(null);
  const drag = useRef<DragState | null>(null);
  // What the last rebuild of another shape leaves for the next, worked out only when asked for.
  const memory = useRef<{ shape: number; length: number; remembered: () => RebuildMemory } | null>(null);
  // The last held cards found lying apart.
  const apart = useRef<readonly CardNode[] | null>(null);
  const holding = useRef<{ nodes: MapNode[]; focusId: string | null; shape: number; holds: boolean } | null>(null);
  const tree = useRef<VisibleTree | null>(null);
  // The last layout made; the next shape or heights update it rather than lay out the whole map.
  const laidOut = useRef<TreeLayout | null>(null);
  // undefined: the view has not been fitted yet; null: it was fitted without a focus.
  const lastFitFocus = useRef<string | null | undefined>(undefined);
  // The fits of the first view of a large map so far.
  const fitted = useRef(0);

  const { visible, shape, added, moved: movedCard, childCounts, step } = useMemo(
    () => (tree.current = nextVisibleTree(tree.current, nodes, focusId)),
    [nodes, focusId],
  );
  // Cards seen for the first time get a height before they are drawn; one
  // estimated before whose content changed is estimated again.
  const estimates = useRef({ version: 0, seen: [] as readonly MapNode[] });
  const estimatesVersion = useMemo(() => {
    const last = estimates.current;
    if (seeCards(known.current, visible, heightMemory, resized.current, last.seen)) last.version += 1;
    last.seen = visible;
    return last.version;
  }, [visible, heightMemory]);
  const heightOf = useCallback((id: string) => known.current.heights.get(id), []);
  // Laid out only when a card needs its layout place: while the cards shown
  // hold their places, the new card's measuring asks for none. The version
  // stands for the heights, which change in place.
  const layout = useMemo(() => {
    let laid: LayoutPlaces | null = null;
    return () => {
      if (laid) return laid;
      const next = nextTreeLayout(laidOut.current, tree.current ?? noTree, origin, known.current.heights, resized.current);
      resized.current.clear();
      laidOut.current = next.layout;
      return (laid = next.places);
    };
  }, [shape, heightsVersion, estimatesVersion]);
  const mainRootId = useMemo(() => mainRootOf(nodes)?.id ?? null, [nodes]);

  // Each step of a large map's first drawing in a task of its own: in one,
  // the page stood still for the whole of it (a second and more in the host
  // for the map's bound of cards, on a busy machine). The steps only fill
  // what the drawing then finds made: the visible tree, the heights and the
  // layout follow the list as they do after any edit.
  const toPrepare = preparing ? props.nodes : null;
  useEffect(() => {
    if (toPrepare === null) return;
    let stopped = false;
    const steps = [
      () => {
        tree.current = nextVisibleTree(tree.current, toPrepare, focusId);
      },
      () => {
        const visibleNow = tree.current!.visible;
        const last = estimates.current;
        if (seeCards(known.current, visibleNow, heightMemory, resized.current, last.seen)) last.version += 1;
        last.seen = visibleNow;
      },
      () => {
        const next = nextTreeLayout(laidOut.current, tree.current!, origin, known.current.heights, resized.current);
        resized.current.clear();
        laidOut.current = next.layout;
      },
    ];
    void (async () => {
      for (const step of steps) {
        await nextTask();
        if (stopped) return;
        step();
      }
      await nextTask();
      if (!stopped) setPrepared(toPrepare);
    })();
    return () => {
      stopped = true;
    };
  }, [toPrepare, focusId, heightMemory]);

  useLayoutEffect(() => {
    const shown = cardsRef.current;
    // A card added alone leaves the others where they are for as long as the
    // list stays that list: the selection of the new card, its measuring and
    // its toolbar rebuild the cards again, and must not move the map either.
    let held = holding.current;
    if (held?.nodes !== nodes || held.focusId !== focusId) {
      // A list of the same shape adds nothing, and leaves what the last rebuild remembered as it was.
      const sameShape = held?.shape === shape;
      const last = memory.current;
      // The visible list knows when it grew by one card shown since the last rebuild.
      const grewByOne = added !== null && last?.shape === shape - 1 && shown.length > 0;
      // One card added makes the list one longer (short of repeated ids, which the layout may then move).
      const holds =
        !sameShape &&
        (grewByOne ||
          (last?.length === nodes.length - 1 && isSingleAddition(visible, shown, nodes, last.remembered())));
      held = { nodes, focusId, shape, holds };
      holding.current = held;
      if (!sameShape) {
        let remembered: RebuildMemory | null = null;
        memory.current = {
          shape,
          length: nodes.length,
          remembered: () => (remembered ??= rememberRebuild(visible.map((node) => node.id), nodes)),
        };
      }
    }
    // The cards the tree's last step brought (one added, a branch unfolded) are new to the cards
    // shown when they showed the tree before it.
    const unseen = lastBuild.current?.shape === shape - 1 ? broughtBy(step) : null;
    // A large map's cards that React Flow does not hold move where they are:
    // neither those it is handed now nor those it still holds from before.
    let heldByFlow: Set<string> | null = null;
    if (visible.length > drawAllUpTo) {
      heldByFlow = new Set(flowStore.getState().nodeLookup.keys());
      for (const card of heldRef.current) heldByFlow.add(card.id);
    }
    const inputs = { visible, childCounts, layout, heightOf, mainRootId, selectedId, focusId, toolbarId, handlers, unseen, heldByFlow };
    const last = lastBuild.current?.built;
    const heldInputs = { ...inputs, keepShownPlaces: held.holds };
    let built: BuiltCards = { inputs: heldInputs, cards: buildCards(heldInputs, shown, last) };
    // Cards never lie on each other: when held places would (a card grew once
    // measured), every card takes its layout place after all.
    // The very cards found apart before (a selection, a toolbar) are not looked over again.
    if (held.holds && built.cards !== apart.current) {
      if (cardsOverlap(built.cards)) {
        held.holds = false;
        const laidInputs = { ...inputs, keepShownPlaces: false };
        built = { inputs: laidInputs, cards: buildCards(laidInputs, shown, last) };
      } else apart.current = built.cards;
    }
    lastBuild.current = { built, shape };
    const next = built.cards as CardNode[];
    // The cards stand in the layout's order: its tree knows each one's parent.
    if (next.length > drawAllUpTo && cardParents.current.shape !== shape) {
      cardParents.current = { shape, parents: layout().parentsInOrder?.(next.length) ?? null };
    }
    if (next !== shown) showCards(next);
  }, [visible, nodes, shape, added, step, childCounts, layout, heightOf, mainRootId, selectedId, focusId, toolbarId, handlers, showCards, flowStore]);

  // Where the cards React Flow measures or drags stand in the list, found where they were last.
  const [changedCardAt] = useState(() => placeIndexMemory<CardNode>());
  const onNodesChange = useCallback(
    (changes: NodeChange<CardNode>[]) => {
      // Only what React Flow measures and drags; selection and removal stay with the workspace.
      const wanted = changes.filter(
        (change): change is CardChange => change.type === 'position' || change.type === 'dimensions',
      );
      if (wanted.length === 0) return;
      const current = cardsRef.current;
      // A large map's cards that its layout walked in order have distinct ids:
      // each of a few changes finds its one card; many (a first drawing) take one walk.
      const byCard =
        current.length > drawAllUpTo && wanted.length <= cardsFoundAlone && cardParents.current.parents?.length === current.length;
      showCards(byCard ? applyCardChanges(wanted, current, changedCardAt) : applyNodeChanges(wanted, current));
      const sizes = wanted.flatMap((change) =>
        change.type === 'dimensions' && change.dimensions ? [{ id: change.id, height: change.dimensions.height }] : [],
      );
      // Only cards React Flow holds are measured.
      let drawn: Map<string, MapNode> | null = null;
      const nodeOf = (id: string) => (drawn ??= new Map(heldRef.current.map((card) => [card.id, card.data.item]))).get(id);
      if (measureCards(known.current, sizes, nodeOf, heightMemory, resized.current)) {
        setHeightsVersion((version) => version + 1);
      }
      // A card waiting to be shown is brought into view along with its
      // measuring, in the same redraw, rather than in one more after it.
      if (arrival.current !== null && sizes.some((size) => size.id === arrival.current)) bringIntoView.current();
    },
    [showCards, heightMemory, changedCardAt],
  );

  const { setViewport, getViewport } = useReactFlow<CardNode, Edge>();
  // The selected card last brought into view; a fit shows the selection it finds.
  const revealed = useRef<string | null>(null);
  // The card last brought into view, for a short while, in case it still grows.
  const following = useRef<Reveal | null>(null);
  // The card an edit last added or moved, until it has been brought into view.
  const previousNodes = useRef<{ nodes: MapNode[]; shape: number } | null>(null);
  const arrival = useRef<string | null>(null);
  useLayoutEffect(() => {
    // Nothing shown yet: the map's first drawing arrives whole, as on a small map.
    if (nodes === noNodes) return;
    // A list of the same shape brings no card to a new place; the visible
    // tree already knows when the change from the list before was one card
    // added or put under another parent (it arrived) or one leaf removed (none did).
    const before = previousNodes.current;
    // Any one step the tree knows (a fold or a move among siblings too) brings no card but those.
    const known = before?.shape === shape - 1 && step !== null;
    const moved = before?.shape === shape ? null : known ? (added ?? movedCard) : arrivedCard(before?.nodes ?? null, nodes);
    previousNodes.current = { nodes, shape };
    if (moved !== null) arrival.current = moved;
  }, [nodes, shape, added, step, movedCard]);
  const width = useStore((state) => state.width);
  const height = useStore((state) => state.height);
  useEffect(() => {
    const focus = focusId ?? null;
    if (!active || lastFitFocus.current === focus) return;
    const current = cardsRef.current;
    // A large map is fitted once the cards drawn have been measured, the
    // others at the size they are given; again while the fit brings cards
    // near the view that are still to be measured, whose sizes may move it.
    const large = current.length > drawAllUpTo;
    if (current.length === 0 || !(large ? heldRef.current : current).every(isMeasured)) return;
    const anchor =
      current.find((card) => card.id === focus) ?? current.find((card) => card.id === mainRootId) ?? current[0]!;
    const view = fitViewport(boundsOf(current.map(cardRect))!, cardRect(anchor), width, height);
    if (!view) return;
    void setViewport(view);
    if (large && fitted.current < fitRounds) {
      fitted.current += 1;
      const area = areaOfKey(viewKey({ transform: [view.x, view.y, view.zoom], width, height }));
      if (!cardsNearView(current, area, []).every(isMeasured)) return;
    }
    fitted.current = 0;
    lastFitFocus.current = focus;
    revealed.current = latest.current.selectedId;
    arrival.current = null;
    following.current = null;
  }, [active, cards, visible.length, focusId, mainRootId, width, height, setViewport]);

  // The pane's size when the view last showed the selected card: a pane that
  // narrows (an excerpt's source brought into the reader) keeps the card shown.
  const revealedSize = useRef({ width, height });
  // A card that becomes selected, or that an edit adds or moves, is brought
  // into view once it has been drawn: the view is fitted when the map opens,
  // and a card that lands later, or one chosen while the panel is narrow, may
  // lie outside it, out of the reader's reach, its toolbar off the canvas.
  const bringIntoView = useRef<() => void>(() => undefined);
  useLayoutEffect(() => {
    bringIntoView.current = () => revealSelection();
  });
  // A card React Flow holds is measured once drawn; one it does not is shown at the size it is given.
  const toBeMeasured = (card: CardNode) =>
    !isMeasured(card) && (!hasSize(card) || heldRef.current.some((held) => held.id === card.id));
  const [findCard] = useState(() => placeMemory<CardNode>());
  function revealSelection() {
    if (!active || lastFitFocus.current === undefined) return;
    const before = revealedSize.current;
    revealedSize.current = { width, height };
    const view = getViewport();
    const show = (id: string | null): 'shown' | 'wait' | 'gone' => {
      const card = id === null ? undefined : findCard(cardsRef.current, id);
      if (!card) return 'gone';
      if (toBeMeasured(card)) return 'wait';
      const box = cardRect(card);
      const moved = revealViewport(box, view, width, height);
      if (moved) void setViewport(moved);
      following.current = { id: card.id, card: box, view: moved ?? view, at: performance.now(), grown: false };
      return 'shown';
    };
    if (arrival.current !== null) {
      const result = show(arrival.current);
      if (result === 'wait') return;
      arrival.current = null;
      if (result === 'shown') {
        revealed.current = selectedId;
        return;
      }
    }
    if (revealed.current !== selectedId) {
      // A selection the map falls back on when the selected card is deleted
      // or cut is not the reader's choice: the view stays on the branch they
      // were working in rather than jumping to the main root.
      const previous = revealed.current;
      if (previous !== null && selectedId === mainRootId && !holdsNode(nodes, previous)) {
        revealed.current = selectedId;
        return;
      }
      const result = show(selectedId);
      if (result !== 'wait') revealed.current = selectedId;
      return;
    }
    const resized = before.width !== width || before.height !== height;
    const selected = resized ? cardsRef.current.find((card) => card.id === selectedId) : undefined;
    if (selected && isMeasured(selected) && !revealViewport(cardRect(selected), view, before.width, before.height)) {
      show(selectedId);
      return;
    }
    const last = following.current;
    if (last === null) return;
    const card = findCard(cardsRef.current, last.id);
    // A card being measured again keeps its follower until it has its size.
    if (card && toBeMeasured(card)) return;
    const follow = followReveal(last, card ? cardRect(card) : null, view, performance.now(), width, height);
    following.current = follow.next;
    if (follow.view) void setViewport(follow.view);
  }
  useEffect(() => bringIntoView.current(), [active, cards, selectedId, width, height, getViewport, setViewport]);

  const markTarget = useCallback(
    (target: string | null) => {
      showCards(
        cardsRef.current.map((card) =>
          card.data.dropTarget === (card.id === target)
            ? card
            : { ...card, data: { ...card.data, dropTarget: card.id === target } },
        ),
      );
    },
    [showCards],
  );

  const onNodeDragStart = useCallback<OnNodeDrag<CardNode>>((_event, card) => {
    const hasParent = card.data.item.parentId !== null;
    drag.current = { id: card.id, hasParent, from: card.position, over: false, target: null };
    // The reader moves the card now: the view no longer follows it.
    following.current = null;
    setToolbarId(null);
    setZone(hasParent ? { over: false } : null);
  }, []);

  const onNodeDrag = useCallback<OnNodeDrag<CardNode>>(
    (event, card) => {
      const state = drag.current;
      if (!state || state.id !== card.id) return;
      if (state.hasParent) {
        const over = isInside(pointerOf(event), zoneRef.current?.getBoundingClientRect() ?? null);
        if (over !== state.over) {
          state.over = over;
          setZone({ over });
        }
      }
      const target = findDropTarget(card, cardsRef.current, latest.current.nodes);
      if (target !== state.target) {
        state.target = target;
        markTarget(target);
      }
    },
    [markTarget],
  );

  const onNodeDragStop = useCallback<OnNodeDrag<CardNode>>(
    (event, card) => {
      const state = drag.current;
      drag.current = null;
      if (!state || state.id !== card.id) return;
      const point = pointerOf(event);
      const over = point ? isInside(point, zoneRef.current?.getBoundingClientRect() ?? null) : state.over;
      setZone(null);
      markTarget(null);
      if (state.hasParent && over) {
        latest.current.onDetach(card.id);
        return;
      }
      const target = findDropTarget(card, cardsRef.current, latest.current.nodes);
      if (!state.hasParent && target === null) {
        // A root goes only under another card; elsewhere the map keeps it where it was.
        showCards(cardsRef.current.map((shown) => (shown.id === card.id ? { ...shown, position: state.from } : shown)));
      }
      latest.current.onDrop(card.id, card.position, target);
    },
    [markTarget, showCards],
  );

  // Stable handlers: React Flow redraws every card when one of them changes.
  const onNodeClick = useCallback<NodeMouseHandler<CardNode>>((_event, card) => {
    setToolbarId(card.id);
    latest.current.onSelect(card.data.item);
  }, []);
  const onNodeDoubleClick = useCallback<NodeMouseHandler<CardNode>>(
    (_event, card) => latest.current.onMenu(card.data.item),
    [],
  );
  const onPaneClick = useCallback(() => setToolbarId(null), []);
  const inViewOnly = cards.length > drawAllUpTo;
  // Follows the view only while React Flow holds part of the map.
  const areaKey = useStore(inViewOnly ? viewKey : noViewKey);
  const linesRef = useRef<{ cards: CardNode[]; lines: EdgeLine[]; inViewOnly: boolean }>({
    cards: [],
    lines: [],
    inViewOnly: false,
  });
  const lines = useMemo(() => {
    const last = linesRef.current;
    // Links made near the view alone are no list of every link to compare with.
    const shown = last.inViewOnly === inViewOnly ? last.lines : [];
    let next: EdgeLine[];
    if (inViewOnly) {
      const known = cardParents.current.parents;
      const parents = known?.length === cards.length ? known : parentIndexes(cards);
      next = linesNearView(cards, parents, areaOfKey(areaKey), shown);
    } else next = buildEdgeLines(cards, shown, last.inViewOnly ? undefined : last.cards);
    linesRef.current = { cards, lines: next, inViewOnly };
    return next;
  }, [cards, inViewOnly, areaKey]);
  const held = useMemo(
    () =>
      (heldRef.current = inViewOnly
        ? cardsNearView(cards, areaOfKey(areaKey), heldRef.current)
        : everyCard(cards, heldRef.current)),
    [cards, inViewOnly, areaKey],
  );
  const fitWholeMap = useCallback(() => {
    const view = fitButtonViewport(cardsRef.current.filter(hasSize).map(cardRect), width, height, minZoom, maxZoom);
    if (view) void setViewport(view);
  }, [width, height, setViewport]);

  return (
    <div className="map-canvas-view">
      <ReactFlow<CardNode, Edge>
        nodes={held}
        nodeTypes={nodeTypes}
        onNodesChange={onNodesChange}
        onNodeClick={onNodeClick}
        onNodeDoubleClick={onNodeDoubleClick}
        onPaneClick={onPaneClick}
        onNodeDragStart={onNodeDragStart}
        onNodeDrag={onNodeDrag}
        onNodeDragStop={onNodeDragStop}
        minZoom={minZoom}
        maxZoom={maxZoom}
        nodesConnectable={false}
        elementsSelectable={false}
        edgesFocusable={false}
        panOnDrag
        selectionOnDrag={false}
        selectionKeyCode={null}
        multiSelectionKeyCode={null}
        deleteKeyCode={null}
        zoomOnPinch
        zoomOnScroll
        zoomOnDoubleClick={false}
        proOptions={proOptions}
        onlyRenderVisibleElements={inViewOnly}
      >
        <MapEdges lines={lines} />
        <Background variant={BackgroundVariant.Dots} color="#dce5da" gap={22} size={1.2} />
        <Controls position="bottom-left" showInteractive={false} showFitView={false}>
          <FitMapButton onFit={fitWholeMap} />
        </Controls>
      </ReactFlow>
      {zone && <DetachZone ref={zoneRef} active={zone.over} />}
    </div>
  );
}
