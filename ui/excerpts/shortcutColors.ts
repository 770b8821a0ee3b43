// The four colours that the readers' selection toolbars offer, each with a
// recency stamp; the least recently used one gives way to a new colour.
import { useSyncExternalStore } from 'react';
import { createStateStore, type StateStore } from '../core/stateStore';
import { isPaletteKey, type PaletteKey } from './palette';

export interface ShortcutColor {
  color: PaletteKey;
  used: number;
}

export const shortcutColorsKey = 'tervalon.shortcut-colors';

export const defaultShortcutColors: readonly ShortcutColor[] = [
  { color: 'yellow', used: 0 },
  { color: 'green', used: 0 },
  { color: 'blue', used: 0 },
  { color: 'pink', used: 0 },
];

function isShortcutList(value: unknown): value is ShortcutColor[] {
  if (!Array.isArray(value) || value.length !== 4) return false;
  const colors = new Set<string>();
  for (const entry of value as unknown[]) {
    if (typeof entry !== 'object' || entry === null) return false;
    const { color, used } = entry as { color?: unknown; used?: unknown };
    if (!isPaletteKey(color) || colors.has(color)) return false;
    if (typeof used !== 'number' || !Number.isSafeInteger(used) || used < 0) return false;
    colors.add(color);
  }
  return true;
}

export function parseShortcutColors(text: string | null | undefined): ShortcutColor[] {
  try {
    const value: unknown = JSON.parse(text ?? 'null');
    if (isShortcutList(value)) return value.map(({ color, used }) => ({ color, used }));
  } catch {
    // Unreadable text gives the defaults, as an invalid list does.
  }
  return defaultShortcutColors.map((entry) => ({ ...entry }));
}

export function nextShortcutColors(list: readonly ShortcutColor[], color: PaletteKey): ShortcutColor[] {
  const used = Math.max(...list.map((entry) => entry.used)) + 1;
  let index = list.findIndex((entry) => entry.color === color);
  if (index === -1) {
    index = 0;
    // The least recently used entry gives way; on a tie the later one.
    for (let i = 1; i < list.length; i += 1) if (list[i]!.used <= list[index]!.used) index = i;
  }
  return list.map((entry, i) => (i === index ? { color, used } : entry));
}

let store: StateStore<{ list: ShortcutColor[] }> | undefined;

function readStored(): ShortcutColor[] {
  try {
    return parseShortcutColors(localStorage.getItem(shortcutColorsKey));
  } catch {
    return parseShortcutColors(null);
  }
}

// The stored list is read at the first use, not when the module loads.
function colorStore(): StateStore<{ list: ShortcutColor[] }> {
  store ??= createStateStore({ list: readStored() });
  return store;
}

export function currentShortcutColors(): ShortcutColor[] {
  return colorStore().getState().list;
}

export function subscribeShortcutColors(listener: () => void): () => void {
  return colorStore().subscribe(listener);
}

export function recordColorUse(color: PaletteKey): void {
  const list = nextShortcutColors(currentShortcutColors(), color);
  try {
    localStorage.setItem(shortcutColorsKey, JSON.stringify(list));
  } catch {
    // The list in memory still changes; it is only not remembered.
  }
  colorStore().update({ list });
}

export function useShortcutColors(): ShortcutColor[] {
  return useSyncExternalStore(subscribeShortcutColors, currentShortcutColors, currentShortcutColors);
}
