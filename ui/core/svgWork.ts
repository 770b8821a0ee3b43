// What drawing an SVG picture costs, counted before any engine draws it. An
// SVG of a few hundred characters can repeat itself through references (a
// `<use>` of a group of ten `<use>` of a group of ten…, a pattern filled with
// a pattern, a marker on every vertex of a long path, a mask masked by a
// mask), and the engine lays out and records every copy on the page's own
// thread: one of 1,402 characters took Chromium 53 s. So the picture is parsed
// (its text within a bound first) and the elements it would draw are counted
// with every reference expanded where it is made; a picture past the bound of
// work, or whose references go round, is not drawn.

/** The most characters of an SVG's text that are parsed to be judged. */
export const largestSvgText = 2 ** 20;

/**
 * The most work an SVG may cost: elements drawn once every reference is
 * expanded. Some 0.1–0.2 ms each in Chromium on a loaded machine (measured in
 * bench/pictures), so that the page waits about a second at most.
 */
export const largestSvgWork = 5_000;

/** The most elements nested in each other, references followed included. */
const deepestSvg = 256;

/** A filter primitive works on every pixel of the region it filters: it costs as much as this many elements. */
const filterPrimitiveWork = 16;
/** Characters of text that cost as much as an element. */
const textPerWork = 64;

const fragment = /#([^\s"'();,]+)/g;
const styledFragment = /url\(\s*["']?#([^\s"'();,]+)/gi;
const number = /[-+]?(?:\d*\.\d+|\d+\.?)(?:e[-+]?\d+)?/gi;

class TooCostly extends Error {}

/** Every name after a `#` in `text` (or after `url(#` only, for a style sheet), in order. */
function namesIn(text: string, pattern: RegExp): string[] {
  return [...text.matchAll(pattern)].map((match) => match[1]!);
}

/** The vertices a marker may be drawn at: at most one for each number of the element's geometry, and its two ends. */
function vertices(element: Element): number {
  const geometry = (element.getAttribute('d') ?? '') + ' ' + (element.getAttribute('points') ?? '');
  return (geometry.match(number)?.length ?? 0) + 2;
}

class SvgWork {
  private readonly named = new Map<string, Element[]>();
  private readonly counted = new Map<Element, number>();
  private readonly under = new Set<Element>();
  /** References every element may take from the document's style sheets. */
  private readonly styled: string[] = [];
  private depth = 0;

  constructor(root: Element) {
    for (const element of [root, ...root.querySelectorAll('*')]) {
      for (const name of ['id', 'xml:id']) {
        const id = element.getAttribute(name);
        if (id !== null) this.named.set(id, [...(this.named.get(id) ?? []), element]);
      }
      if (element.localName === 'style') this.styled.push(...namesIn(element.textContent ?? '', styledFragment));
    }
  }

  /** The work of `element`: itself, its content, and each element it refers to, as often as it is drawn there. */
  of(element: Element): number {
    const known = this.counted.get(element);
    if (known !== undefined) return known;
    // A reference to an element being counted goes round: the engine would refuse it or draw it without end.
    if (this.under.has(element) || ++this.depth > deepestSvg) throw new TooCostly();
    this.under.add(element);
    let work = element.namespaceURI === 'http://www.w3.org/2000/svg' && element.localName.startsWith('fe') ? filterPrimitiveWork : 1;
    for (const child of element.childNodes) {
      if (child.nodeType === 1) work += this.of(child as Element);
      else if (child.nodeType === 3 || child.nodeType === 4) work += Math.ceil((child.nodeValue ?? '').length / textPerWork);
    }
    // Any attribute may name another element: a reference, a paint, a clip, an animation's value.
    const names = [...element.attributes].flatMap((attribute) => namesIn(attribute.value, fragment));
    const refer = (target: Element) => {
      work += (target.localName === 'marker' ? vertices(element) : 1) * this.of(target);
      if (work > largestSvgWork) throw new TooCostly();
    };
    for (const name of names) this.named.get(name)?.forEach(refer);
    // A style sheet's reference is counted on every element, but not on what it names itself (a gradient's stops).
    for (const name of this.styled) this.named.get(name)?.forEach((target) => this.under.has(target) || refer(target));
    if (work > largestSvgWork) throw new TooCostly();
    this.under.delete(element);
    this.depth -= 1;
    this.counted.set(element, work);
    return work;
  }
}

/** Whether `text`, an SVG document without a document type, draws within `largestSvgWork`. */
export function isSvgWorkBounded(text: string): boolean {
  if (text.length > largestSvgText || typeof DOMParser === 'undefined') return false;
  const document = new DOMParser().parseFromString(text, 'image/svg+xml');
  const root = document.documentElement;
  if (!root || root.localName !== 'svg' || root.namespaceURI !== 'http://www.w3.org/2000/svg') return false;
  if (document.getElementsByTagName('parsererror').length > 0) return false;
  try {
    new SvgWork(root).of(root);
    return true;
  } catch (error) {
    if (error instanceof TooCostly || error instanceof RangeError) return false;
    throw error;
  }
}
