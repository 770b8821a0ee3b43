import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { MapNode } from '../store/types';
import { ids, mapNode, sampleMap } from './mapFixtures';
import { NodeActionButtons } from './NodeActionButtons';
import { NodeMenuDialog, type NodeMenuCommands } from './NodeMenuDialog';
import { NoteDialog } from './NoteDialog';
import { PaletteDialog } from './PaletteDialog';
import { listMoveTargets } from './tree';

afterEach(cleanup);

// The back action presses the first of these in the topmost backdrop.
const backCloseSelector = '#app-dialog-title ~ form button[type="button"], .dialog-header button, .note-editor-actions button[type="button"]';

function paletteProps(node: MapNode) {
  return { node, anchor: null, onColor: vi.fn(), onStyle: vi.fn(), onClose: vi.fn() };
}

describe('palette dialog', () => {
  it.each([
    ['the selected swatch', { color: 'cyan' }, 'Cyan'],
    ['the swatch of an imported colour, ignoring case', { color: 'cyan', sourceColor: '#FF8000' }, 'Orange'],
    ['the pressed style without a colour', { highlightStyle: 'underline' as const }, 'Underline only'],
    ['Default without a colour or a style', {}, 'Default'],
  ])('focuses %s on opening', (_case, fields, label) => {
    render(<PaletteDialog {...paletteProps(mapNode('n', null, 0, fields))} />);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: label }));
  });

  it('reports a colour and a style, and closes by Escape or a press on the backdrop only', () => {
    const props = paletteProps(mapNode('n', null));
    const { container } = render(<PaletteDialog {...props} />);
    fireEvent.click(screen.getByRole('button', { name: 'Dark red' }));
    fireEvent.click(screen.getByRole('button', { name: 'Pen highlight with underline' }));
    fireEvent.click(screen.getByRole('button', { name: 'Default' }));
    expect(props.onColor.mock.calls).toEqual([['darkRed']]);
    expect(props.onStyle.mock.calls).toEqual([['fill-underline'], [undefined]]);
    fireEvent.pointerDown(screen.getByRole('dialog', { name: 'Color palette' }));
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.pointerDown(container.querySelector('.node-palette-backdrop')!);
    fireEvent.keyDown(screen.getByRole('button', { name: 'Default' }), { key: 'Escape' });
    expect(props.onClose).toHaveBeenCalledTimes(2);
    expect(container.querySelector('.modal-backdrop')).toBeNull();
  });

  it('keeps Tab inside the panel and gives the focus back on closing', () => {
    const opener = document.createElement('button');
    document.body.append(opener);
    opener.focus();
    const view = render(<PaletteDialog {...paletteProps(mapNode('n', null, 0, { color: 'yellow' }))} />);
    const buttons = within(screen.getByRole('dialog')).getAllByRole('button');
    act(() => buttons.at(-1)!.focus());
    fireEvent.keyDown(buttons.at(-1)!, { key: 'Tab' });
    expect(document.activeElement).toBe(buttons[0]);
    fireEvent.keyDown(buttons[0]!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(buttons.at(-1));
    view.unmount();
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });

  it('opens beside its anchor, inside the window', () => {
    render(<PaletteDialog {...paletteProps(mapNode('n', null))} anchor={{ x: 2000, y: 5 }} />);
    const panel = screen.getByRole('dialog');
    expect([panel.style.left, panel.style.top]).toEqual([`${window.innerWidth - 352}px`, '12px']);
  });
});

describe('note dialog', () => {
  it('starts in the note, saves by submitting and closes by ×, Escape or the backdrop', () => {
    const props = { node: mapNode('n', null, 0, { title: 'Card' }), text: 'old', onText: vi.fn(), onSave: vi.fn(), onClose: vi.fn() };
    const { container } = render(<NoteDialog {...props} />);
    const text = screen.getByRole('textbox', { name: 'Note content' });
    expect(document.activeElement).toBe(text);
    fireEvent.change(text, { target: { value: 'new' } });
    expect(props.onText).toHaveBeenCalledWith('new');
    fireEvent.click(screen.getByRole('button', { name: 'Save note' }));
    expect(props.onSave).toHaveBeenCalledTimes(1);

    const backdrop = container.querySelector('.modal-backdrop')!;
    expect(backdrop.querySelector(backCloseSelector)).toBe(screen.getByRole('button', { name: 'Close' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    fireEvent.keyDown(text, { key: 'Escape' });
    fireEvent.pointerDown(screen.getByRole('dialog', { name: 'Edit node note' }));
    fireEvent.pointerDown(backdrop);
    expect(props.onClose).toHaveBeenCalledTimes(3);
    expect(props.onSave).toHaveBeenCalledTimes(1);
  });
});

describe('node menu', () => {
  function commands(): NodeMenuCommands & Record<string, ReturnType<typeof vi.fn>> {
    const fn = () => vi.fn(async () => true);
    return {
      editTitle: fn(),
      handleNodeAction: fn(),
      pasteInto: fn(),
      focusNode: vi.fn(),
      shiftNode: fn(),
      deleteNode: fn(),
      updateNode: fn(),
      moveNode: fn(),
    } as unknown as NodeMenuCommands & Record<string, ReturnType<typeof vi.fn>>;
  }

  function openMenu(id: string, extra: { pasteSource?: boolean; nodes?: MapNode[] } = {}) {
    const nodes = extra.nodes ?? sampleMap();
    const node = nodes.find((candidate) => candidate.id === id)!;
    const given = commands();
    const onClose = vi.fn();
    render(
      <NodeMenuDialog
        node={node}
        nodes={nodes}
        moveTargets={listMoveTargets(nodes, id)}
        mainRootId="root"
        pasteSource={extra.pasteSource ? { sourceId: 'b', cut: false } : null}
        commands={given}
        onClose={onClose}
      />,
    );
    const enabled = (name: string) => !(screen.getByRole('button', { name }) as HTMLButtonElement).disabled;
    return { node, commands: given, onClose, enabled };
  }

  it.each([
    ['a first child', 'a1', [false, true]],
    ['a last child', 'a2', [true, false]],
    ['a root', 'free', [false, false]],
  ])('offers Move up and Move down for %s as its place allows', (_case, id, expected) => {
    const { enabled } = openMenu(id);
    expect([enabled('Move up'), enabled('Move down')]).toEqual(expected);
  });

  it('offers Paste only with a paste source, Correct only for a quote, and no Delete or targets for the main root', () => {
    const nodes = sampleMap().map((node) => (node.id === 'a' ? { ...node, quote: 'q' } : node));
    let menu = openMenu('a', { nodes });
    expect(menu.enabled('Paste here')).toBe(false);
    expect(screen.getByRole('button', { name: 'Correct excerpt' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Delete node' })).toBeTruthy();
    cleanup();
    menu = openMenu('root', { pasteSource: true });
    expect(menu.enabled('Paste here')).toBe(true);
    expect(screen.queryByRole('button', { name: 'Correct excerpt' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Delete node' })).toBeNull();
    expect(screen.queryByText('Move under topic')).toBeNull();
  });

  it('lists the move targets in tree order and moves there, closing first', () => {
    const { commands: given, onClose } = openMenu('a');
    const list = document.querySelector('.target-list')!;
    expect(within(list as HTMLElement).getAllByRole('button').map((button) => button.title)).toEqual(['root', 'b', 'free', 'f1']);
    expect(ids(listMoveTargets(sampleMap(), 'a'))).toEqual(['root', 'b', 'free', 'f1']);
    fireEvent.click(within(list as HTMLElement).getByRole('button', { name: /free/ }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(given.moveNode).toHaveBeenCalledWith('a', 'free');
  });

  it('keeps the menu open for a colour and closes it for every other action', () => {
    const { node, commands: given, onClose } = openMenu('a');
    fireEvent.click(screen.getByRole('button', { name: 'Dark green node' }));
    expect(given.updateNode).toHaveBeenCalledWith('a', { color: 'darkGreen' });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Edit tags' }));
    fireEvent.click(screen.getByRole('button', { name: 'Focus branch' }));
    fireEvent.click(screen.getByRole('button', { name: 'Delete node' }));
    expect(onClose).toHaveBeenCalledTimes(3);
    expect(given.handleNodeAction).toHaveBeenCalledWith('tag', node);
    expect(given.focusNode).toHaveBeenCalledWith(node);
    expect(given.deleteNode).toHaveBeenCalledWith(node);
  });

  it('takes the focus, closes by Escape, and its close button is the one the back action presses', () => {
    const { onClose } = openMenu('a');
    const dialog = screen.getByRole('dialog', { name: 'Organize node' });
    expect(dialog.contains(document.activeElement)).toBe(true);
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(document.querySelector('.modal-backdrop')!.querySelector(backCloseSelector)).toBe(
      screen.getByRole('button', { name: 'Close' }),
    );
  });
});

describe('node action buttons', () => {
  it('offers Correct only for a quote and reports the button edge as the anchor', () => {
    const onAction = vi.fn();
    const card = vi.fn();
    const node = mapNode('n', null, 0, { quote: 'q' });
    render(
      <div onClick={card}>
        <NodeActionButtons node={node} onAction={onAction} />
      </div>,
    );
    expect(screen.getAllByRole('button').map((button) => button.getAttribute('aria-label'))).toEqual([
      'Edit title', 'Color palette', 'Edit tags', 'Edit note', 'Cut node', 'Copy node', 'Paste here', 'Delete node', 'Correct excerpt', 'Focus branch',
    ]);
    const palette = screen.getByRole('button', { name: 'Color palette' });
    palette.getBoundingClientRect = () => ({ left: 10, right: 50, top: 100, bottom: 140, width: 40, height: 40, x: 10, y: 100, toJSON: () => ({}) });
    fireEvent.click(palette);
    expect(onAction).toHaveBeenCalledWith('color', node, { x: 50, y: 120 });
    expect(card).not.toHaveBeenCalled();
    cleanup();
    render(<NodeActionButtons node={mapNode('t', null)} onAction={onAction} />);
    expect(screen.queryByRole('button', { name: 'Correct excerpt' })).toBeNull();
  });
});
