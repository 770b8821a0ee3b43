// Temporary changes to the live page while its copy is rendered, so that the
// copy lays out like the page and takes nothing from outside the book. Each
// undoes its changes however the render ends.
import { translate } from '../../l10n';

type Task<T> = () => Promise<T>;

interface InlineValue {
  element: ElementCSSInlineStyle;
  property: string;
  value: string;
  priority: string;
  /** Whether the element had a style attribute before: one added only for the copy goes again. */
  hadStyle: boolean;
}

function styledElements(body: HTMLElement): (Element & ElementCSSInlineStyle)[] {
  const all = [body, ...Array.from(body.querySelectorAll('*'))];
  return all.filter((element): element is Element & ElementCSSInlineStyle => {
    const style = (element as Partial<ElementCSSInlineStyle>).style;
    return typeof style === 'object' && style !== null;
  });
}

function frameWindow(body: HTMLElement): Window {
  const view = body.ownerDocument.defaultView;
  if (!view) throw new Error(translate('app.a11bf8c1cf96'));
  return view;
}

function remember(element: ElementCSSInlineStyle, property: string): InlineValue {
  return {
    element,
    property,
    value: element.style.getPropertyValue(property),
    priority: element.style.getPropertyPriority(property),
    hadStyle: (element as unknown as Element).hasAttribute('style'),
  };
}

function restore(saved: InlineValue[]): void {
  for (const { element, property, value, priority } of saved.reverse()) {
    if (value) element.style.setProperty(property, value, priority);
    else element.style.removeProperty(property);
  }
  for (const { element, hadStyle } of saved) {
    if (!hadStyle && element.style.length === 0) (element as unknown as Element).removeAttribute('style');
  }
}

async function withInlineValues<T>(saved: InlineValue[], task: Task<T>): Promise<T> {
  try {
    return await task();
  } finally {
    restore(saved);
  }
}

/** Font sizes as computed now, so that the copy does not size text anew. */
export async function withPinnedFontSizes<T>(body: HTMLElement, task: Task<T>): Promise<T> {
  const view = frameWindow(body);
  const saved: InlineValue[] = [];
  try {
    const sizes = styledElements(body).map((element) => [element, view.getComputedStyle(element).fontSize] as const);
    for (const [element, size] of sizes) {
      saved.push(remember(element, 'font-size'));
      element.style.setProperty('font-size', size, 'important');
    }
  } catch (error) {
    restore(saved);
    throw error;
  }
  return withInlineValues(saved, task);
}

function isSplit(element: Element): boolean {
  const boxes = Array.from(element.getClientRects()).filter((box) => box.width > 0 && box.height > 0);
  for (const a of boxes) {
    for (const b of boxes) if (a !== b && a.right <= b.left) return true;
  }
  return false;
}

const blockProperties = ['orphans', 'widows', 'height', 'block-size'] as const;

/** A block broken across columns is laid out whole in the copy, which has no columns. */
export async function withUnsplitBlocks<T>(body: HTMLElement, task: Task<T>): Promise<T> {
  const view = frameWindow(body);
  const saved: InlineValue[] = [];
  try {
    const plans = styledElements(body).map((element) => {
      const split = isSplit(element);
      const computed = view.getComputedStyle(element);
      return {
        element,
        values: blockProperties.map((property) => {
          if (split) return property === 'orphans' || property === 'widows' ? '1' : 'auto';
          return computed.getPropertyValue(property);
        }),
      };
    });
    for (const { element, values } of plans) {
      blockProperties.forEach((property, index) => {
        saved.push(remember(element, property));
        if (values[index]) element.style.setProperty(property, values[index], 'important');
      });
    }
  } catch (error) {
    restore(saved);
    throw error;
  }
  return withInlineValues(saved, task);
}

interface SavedAttributes {
  element: Element;
  attributes: [string, string | null][];
}

function saveAttributes(element: Element, names: string[]): SavedAttributes {
  return { element, attributes: names.map((name) => [name, element.getAttribute(name)]) };
}

function restoreAttributes(saved: SavedAttributes[]): void {
  for (const { element, attributes } of saved.reverse()) {
    for (const [name, value] of attributes) {
      if (value === null) element.removeAttribute(name);
      else element.setAttribute(name, value);
    }
  }
}

const maximumInlinedSide = 2048;
const inlineAlready = /^data:image\/(png|jpe?g|webp)[;,]/i;

function inlinedImage(image: HTMLImageElement): string | null {
  try {
    const scale = Math.min(1, maximumInlinedSide / Math.max(image.naturalWidth, image.naturalHeight));
    const canvas = image.ownerDocument.createElement('canvas');
    canvas.width = Math.max(1, Math.round(image.naturalWidth * scale));
    canvas.height = Math.max(1, Math.round(image.naturalHeight * scale));
    const context = canvas.getContext('2d');
    if (!context) return null;
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
    const url = canvas.toDataURL('image/png');
    return url.startsWith('data:image/png;base64,') ? url : null;
  } catch {
    return null;
  }
}

/** The book's images as data the copy can hold; large ones reduced to 2048 px. */
export async function withInlinedImages<T>(body: HTMLElement, task: Task<T>): Promise<T> {
  const saved: SavedAttributes[] = [];
  for (const image of Array.from(body.getElementsByTagName('img'))) {
    if (!image.complete || !image.naturalWidth || !image.naturalHeight) continue;
    if (inlineAlready.test(image.currentSrc || image.src)) continue;
    const url = inlinedImage(image);
    if (!url) continue;
    saved.push(saveAttributes(image, ['src', 'srcset']));
    image.removeAttribute('srcset');
    image.setAttribute('src', url);
  }
  try {
    return await task();
  } finally {
    restoreAttributes(saved);
  }
}

/** Only what the book carries itself: the engine hands its resources over as blob: and data: addresses. */
export function isBookResource(url: string): boolean {
  return /^(blob|data):/i.test(url.trim());
}

// A transparent pixel: what stands for a picture from outside the book.
export const absentImage = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';

const urlPattern = /url\(\s*(['"]?)(.*?)\1\s*\)/g;
const cssImageProperties = [
  'background-image',
  'mask-image',
  '-webkit-mask-image',
  'border-image-source',
  'list-style-image',
] as const;

function cssTakesOutside(value: string): boolean {
  for (const match of value.matchAll(urlPattern)) if (!isBookResource(match[2])) return true;
  return false;
}

const xlinkNamespace = 'http://www.w3.org/1999/xlink';

/**
 * The copy of the page is rendered in the application's own document, where
 * the book's protections do not hold: it must carry no event handler (it
 * would run there) and fetch nothing from outside the book. Pictures from
 * outside keep their place and show nothing, as in the frame.
 */
export async function withOutsideResourcesAbsent<T>(body: HTMLElement, task: Task<T>): Promise<T> {
  const view = frameWindow(body);
  const attributes: SavedAttributes[] = [];
  const styles: InlineValue[] = [];
  try {
    for (const element of [body, ...Array.from(body.querySelectorAll('*'))]) {
      const handlers = Array.from(element.attributes)
        .map((attribute) => attribute.name)
        .filter((name) => /^on/i.test(name));
      if (handlers.length) {
        attributes.push(saveAttributes(element, handlers));
        for (const name of handlers) element.removeAttribute(name);
      }
      const name = element.localName;
      if (name === 'img' || (name === 'input' && (element as HTMLInputElement).type === 'image')) {
        const image = element as HTMLImageElement;
        const source = image.currentSrc || image.getAttribute('src') || '';
        const srcset = image.getAttribute('srcset') ?? '';
        if (!isBookResource(source) || (srcset && srcset.split(',').some((item) => !isBookResource(item)))) {
          const box = image.getBoundingClientRect();
          attributes.push(saveAttributes(image, ['src', 'srcset']));
          styles.push(remember(image, 'width'), remember(image, 'height'));
          image.style.setProperty('width', `${box.width}px`, 'important');
          image.style.setProperty('height', `${box.height}px`, 'important');
          image.removeAttribute('srcset');
          image.setAttribute('src', absentImage);
        }
      } else if (name === 'image') {
        const href = element.getAttribute('href') ?? element.getAttributeNS(xlinkNamespace, 'href') ?? '';
        if (!isBookResource(href)) {
          // A plain href outranks xlink:href, which can stay as it is.
          attributes.push(saveAttributes(element, ['href']));
          element.setAttribute('href', absentImage);
        }
      } else if (name === 'video') {
        // Without a frame of its own to draw, the copy takes the poster, which must then be the book's.
        const video = element as HTMLVideoElement;
        const poster = video.getAttribute('poster') ?? '';
        if (!(video.currentSrc && isBookResource(video.currentSrc)) && !isBookResource(poster)) {
          attributes.push(saveAttributes(video, ['poster']));
          video.setAttribute('poster', absentImage);
        }
      }
      const style = (element as Partial<ElementCSSInlineStyle>).style;
      if (!style) continue;
      const computed = view.getComputedStyle(element);
      for (const property of cssImageProperties) {
        if (!cssTakesOutside(computed.getPropertyValue(property))) continue;
        styles.push(remember(element as unknown as ElementCSSInlineStyle, property));
        style.setProperty(property, 'none', 'important');
      }
    }
  } catch (error) {
    restore(styles);
    restoreAttributes(attributes);
    throw error;
  }
  try {
    return await task();
  } finally {
    restore(styles);
    restoreAttributes(attributes);
  }
}

/**
 * The copy travels as XML, where a prefix needs a namespace: an EPUB's
 * `epub:type` (an HTML page carries it as a plain name) would spoil the whole
 * picture. Such attributes draw nothing and are set aside while the copy is made.
 */
export async function withUnboundPrefixesHidden<T>(body: HTMLElement, task: Task<T>): Promise<T> {
  const saved: SavedAttributes[] = [];
  for (const element of [body, ...Array.from(body.querySelectorAll('*'))]) {
    const names = Array.from(element.attributes)
      .filter((attribute) => attribute.namespaceURI === null && /^(?!xml:|xmlns:)[^:]+:/i.test(attribute.name))
      .map((attribute) => attribute.name);
    if (!names.length) continue;
    saved.push(saveAttributes(element, names));
    for (const name of names) element.removeAttribute(name);
  }
  try {
    return await task();
  } finally {
    restoreAttributes(saved);
  }
}

// Elements the copy leaves out: they draw nothing, and once in the
// application's document some would load what they name (a picture's
// sources are chosen again there).
const leftOut = new Set(['script', 'source', 'track', 'link', 'meta', 'base', 'template']);

export function keptInCopy(node: Node): boolean {
  return node.nodeType !== 1 || !leftOut.has((node as Element).localName);
}
