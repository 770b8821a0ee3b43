// A book's content documents are outside input. Each is locked down before
// it is shown: no scripts, nothing loaded from outside the book, no refresh.
// The policy put into the chapter is only one guard: where the frame's parser
// does not take it (a chapter with text before its head, its head after the
// body, an SVG root...), the policy of the app's page, which the frame
// inherits, still holds.

export const epubContentPolicy =
  "default-src 'none'; script-src 'none'; connect-src 'none'; img-src blob: data:; " +
  "style-src 'unsafe-inline' blob: data:; font-src blob: data:; media-src blob: data:; " +
  "frame-src 'none'; object-src 'none'; form-action 'none'; base-uri 'self'";

const xhtmlNamespace = 'http://www.w3.org/1999/xhtml';
const xlinkNamespace = 'http://www.w3.org/1999/xlink';

function elementsNamed(document: Document, name: string): Element[] {
  return Array.from(document.getElementsByTagNameNS('*', name));
}

// Links that open connections or fetch ahead: no content policy governs a
// preconnect, so the chapter keeps none of them.
const resourceHints = new Set(['preconnect', 'dns-prefetch', 'prefetch', 'prerender', 'preload', 'modulepreload']);
// A chapter has no business framing anything, and an engine may connect for a
// frame's address before its policy refuses it.
const frameNames = new Set(['iframe', 'frame', 'fencedframe', 'portal']);

/**
 * The engine serialises the chapter's XML and the frame parses the text as
 * HTML, which reads comments, processing instructions, CDATA sections and a
 * document type's identifiers differently: markup hidden in them in XML
 * becomes elements in HTML. They go, CDATA turning into the text it holds, so
 * the frame gets exactly the elements this document has.
 */
function dropMarkupHiders(node: Node): void {
  for (const child of Array.from(node.childNodes)) {
    if (child.nodeType === Node.COMMENT_NODE || child.nodeType === Node.PROCESSING_INSTRUCTION_NODE) child.remove();
    else if (child.nodeType === Node.CDATA_SECTION_NODE) child.replaceWith((child as CDATASection).data);
    else if (child.nodeType === Node.DOCUMENT_TYPE_NODE) {
      child.replaceWith((node as Document).implementation.createDocumentType('html', '', ''));
    } else dropMarkupHiders(child);
  }
}

/** Elements that would load or connect without the policy asking, whatever their namespace or letter case. */
function dropConnectors(document: Document): void {
  for (const element of elementsNamed(document, '*')) {
    const name = element.localName.toLowerCase();
    const rel = (element.getAttribute('rel') ?? '').toLowerCase().split(/\s+/);
    if (frameNames.has(name) || (name === 'link' && rel.some((token) => resourceHints.has(token)))) element.remove();
  }
}

/** Runs on every section document as it is loaded, before it is shown. */
export function hardenEpubDocument(document: Document): void {
  const root = document.documentElement;
  if (!root) return;
  dropMarkupHiders(document);
  dropConnectors(document);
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

function areaHolds(area: Element, x: number, y: number): boolean {
  const shape = (area.getAttribute('shape') ?? 'rect').toLowerCase();
  const numbers = (area.getAttribute('coords') ?? '')
    .split(/[\s,]+/)
    .filter(Boolean)
    .map(Number);
  if (shape === 'default') return true;
  if (shape === 'circle' || shape === 'circ') {
    const [cx, cy, r] = numbers;
    return Math.hypot(x - cx, y - cy) <= r;
  }
  if (shape === 'poly' || shape === 'polygon') {
    let inside = false;
    for (let i = 0, j = numbers.length - 2; i < numbers.length - 1; j = i, i += 2) {
      const [xi, yi, xj, yj] = [numbers[i], numbers[i + 1], numbers[j], numbers[j + 1]];
      if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
  }
  const [left, top, right, bottom] = numbers;
  return x >= Math.min(left, right) && x <= Math.max(left, right) && y >= Math.min(top, bottom) && y <= Math.max(top, bottom);
}

/**
 * The link under a point of the page. Some engines answer an image map's
 * picture rather than the area under the point; the area is then found from
 * the map's own shapes.
 */
export function linkAtPoint(document: Document, x: number, y: number): Element | null {
  const element = document.elementFromPoint(x, y);
  const link = linkAt(element);
  if (link || element?.localName !== 'img') return link;
  const name = (element.getAttribute('usemap') ?? '').replace(/^#/, '');
  if (!name) return null;
  const map = Array.from(document.getElementsByTagName('map')).find((item) => item.getAttribute('name') === name);
  if (!map) return null;
  const box = element.getBoundingClientRect();
  return Array.from(map.querySelectorAll('area[href]')).find((area) => areaHolds(area, x - box.left, y - box.top)) ?? null;
}
