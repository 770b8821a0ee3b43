// Which key presses count as reader shortcuts: none while the reader types,
// holds a modifier that belongs to the system, or has a dialog in front.

const typingTargets = 'input, textarea, select, [contenteditable="true"], [role="dialog"]';

function targetElement(target: EventTarget | null): Element | null {
  if (!target || typeof (target as Node).nodeType !== 'number') return null;
  const node = target as Node;
  return node.nodeType === 1 ? (node as Element) : node.parentElement;
}

export function acceptsReaderKey(event: KeyboardEvent): boolean {
  if (event.defaultPrevented) return false;
  if (event.altKey || event.ctrlKey || event.metaKey) return false;
  if (document.querySelector('.modal-backdrop')) return false;
  return !targetElement(event.target)?.closest(typingTargets);
}
