// A book's content documents are outside input. Each is locked down before
// it is shown: no scripts, nothing loaded from outside the book, no refresh.

export const epubContentPolicy =
  "default-src 'none'; script-src 'none'; connect-src 'none'; img-src blob: data:; " +
  "style-src 'unsafe-inline' blob: data:; font-src blob: data:; media-src blob: data:; " +
  "frame-src 'none'; object-src 'none'; form-action 'none'; base-uri 'self'";

const xhtmlNamespace = 'http://www.w3.org/1999/xhtml';
const xlinkNamespace = 'http://www.w3.org/1999/xlink';

function elementsNamed(document: Document, name: string): Element[] {
  return Array.from(document.getElementsByTagNameNS('*', name));
}

/** Runs on every section document as it is loaded, before it is shown. */
export function hardenEpubDocument(document: Document): void {
  const root = document.documentElement;
  if (!root) return;
  const namespace = root.namespaceURI ?? xhtmlNamespace;
  let head = elementsNamed(document, 'head')[0];
  if (!head) {
    head = document.createElementNS(namespace, 'head');
    root.insertBefore(head, root.firstChild);
  }
  for (const meta of elementsNamed(document, 'meta')) {
    if ((meta.getAttribute('http-equiv') ?? '').toLowerCase() !== 'refresh') continue;
    meta.removeAttribute('http-equiv');
    meta.removeAttribute('content');
  }
  const policy = document.createElementNS(namespace, 'meta');
  policy.setAttribute('http-equiv', 'Content-Security-Policy');
  policy.setAttribute('content', epubContentPolicy);
  head.insertBefore(policy, head.firstChild);
}

/** True for an address with a scheme or a network path: anything that leaves the book. */
export function isExternalHref(href: string): boolean {
  const cleaned = href.replace(/[\u0000-\u0020]/g, '').replace(/\\/g, '/');
  return cleaned.startsWith('//') || /^[a-z][a-z0-9+.-]*:/i.test(cleaned);
}

/**
 * The link that a press or click on `target` follows: the nearest enclosing
 * `a`, or an image map's `area`, which leaves the book just as well.
 */
export function linkAt(target: EventTarget | null): Element | null {
  if (!target || typeof (target as Node).nodeType !== 'number') return null;
  const node = target as Node;
  const element = node.nodeType === 1 ? (node as Element) : node.parentElement;
  return element?.closest('a, area') ?? null;
}

export function linkHref(link: Element): string {
  return link.getAttribute('href') ?? link.getAttributeNS(xlinkNamespace, 'href') ?? link.getAttribute('xlink:href') ?? '';
}
