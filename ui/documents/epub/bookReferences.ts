// Where a chapter or a style sheet points at another file of its book: its
// attributes, its sheets' `url()` and `@import`. Only those are references;
// the reader's text, a sheet's comments and its other strings are words, even
// when they spell a file's name.

const xhtmlNamespace = 'http://www.w3.org/1999/xhtml';
const bookOrigin = 'http://book.invalid';

/** Attributes whose whole value is one address, by local name in any namespace. */
const addressAttributes = new Set(['src', 'href', 'poster', 'data', 'background']);

/** What a reference becomes: its new address, or null to leave it as the book wrote it. */
export type ReplaceReference = (reference: string) => string | null;

function decodedPath(path: string): string {
  try {
    return decodeURIComponent(path);
  } catch {
    return path;
  }
}

/**
 * The book's path that `reference` names from the file at `from` (an absolute
 * path in the book), decoded; null for an empty address, a fragment of the
 * same file, or an address with a scheme or a host of its own.
 */
export function referencedPath(reference: string, from: string): string | null {
  const trimmed = reference.trim();
  if (!trimmed || trimmed.startsWith('#') || /^[a-z][a-z0-9+.-]*:/i.test(trimmed) || /^[/\\]{2}/.test(trimmed)) return null;
  try {
    const url = new URL(trimmed, new URL(from, bookOrigin));
    return url.origin === bookOrigin ? decodedPath(url.pathname) : null;
  } catch {
    return null;
  }
}

// A comment, then `url()` (quoted or not), then an `@import` of a string, then
// any other string, which is skipped whole so that no address is seen in it.
const cssTokens =
  /\/\*[\s\S]*?(?:\*\/|$)|url\(\s*(?:"((?:[^"\\\n]|\\.)*)"|'((?:[^'\\\n]|\\.)*)'|((?:[^)\s'"\\]|\\.)*))\s*\)|@import\s+(?:"((?:[^"\\\n]|\\.)*)"|'((?:[^'\\\n]|\\.)*)')|"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'/gi;

/** `css` with each of its references given to `replace`. */
export function rewriteCss(css: string, replace: ReplaceReference): string {
  return css.replace(cssTokens, (token, dq?: string, sq?: string, bare?: string, importDq?: string, importSq?: string) => {
    const url = dq ?? sq ?? bare;
    if (url !== undefined) {
      const address = replace(url);
      return address === null ? token : `url("${address}")`;
    }
    const imported = importDq ?? importSq;
    if (imported !== undefined) {
      const address = replace(imported);
      return address === null ? token : `@import "${address}"`;
    }
    return token;
  });
}

/** Every reference of `css`, in order. */
export function cssReferences(css: string): string[] {
  const found: string[] = [];
  rewriteCss(css, (reference) => {
    found.push(reference);
    return null;
  });
  return found;
}

/** The candidates of a `srcset`: each an address, then an optional size. */
function rewriteSrcset(value: string, replace: ReplaceReference): string {
  return value
    .split(',')
    .map((candidate) => candidate.replace(/^(\s*)(\S+)/, (_whole, space: string, address: string) => space + (replace(address) ?? address)))
    .join(',');
}

/** Rewrites the references of `element` and of everything inside it, in place. */
function rewriteElements(root: Element, replace: ReplaceReference): void {
  const elements = [root, ...Array.from(root.getElementsByTagName('*'))];
  for (const element of elements) {
    for (const attribute of Array.from(element.attributes)) {
      const name = attribute.localName.toLowerCase();
      let value = attribute.value;
      if (addressAttributes.has(name)) value = replace(value) ?? value;
      else if (name === 'srcset') value = rewriteSrcset(value, replace);
      else if (name === 'style') value = rewriteCss(value, replace);
      if (value !== attribute.value) attribute.value = value;
    }
    if (element.localName.toLowerCase() === 'style') element.textContent = rewriteCss(element.textContent ?? '', replace);
  }
}

/** Every reference of a chapter's markup: in its attributes and its style elements. */
export function chapterReferences(root: Element): string[] {
  const found: string[] = [];
  rewriteElements(root.cloneNode(true) as Element, (reference) => {
    found.push(reference);
    return null;
  });
  return found;
}

/**
 * The chapter as text for the frame, its references replaced. The frame
 * parses it as HTML, where a style element's text is taken as written: its
 * `>`, `<` and `&` go there as themselves, not as the entities the XML
 * serialiser writes (a rule `pre > code` came as `pre &gt; code` and was
 * dropped). Only the end of the element is kept out of its text.
 */
export function chapterText(root: Element, replace: ReplaceReference): string {
  const copy = root.cloneNode(true) as Element;
  rewriteElements(copy, replace);
  const styles = new Map<string, string>();
  const nonce = crypto.randomUUID();
  Array.from(copy.getElementsByTagNameNS(xhtmlNamespace, 'style')).forEach((style, index) => {
    const mark = `tervalon-style-${nonce}-${index}`;
    styles.set(mark, (style.textContent ?? '').replace(/<\/(style)/gi, '<\\/$1'));
    style.textContent = mark;
  });
  const text = new XMLSerializer().serializeToString(copy);
  return styles.size === 0 ? text : text.replace(new RegExp(`tervalon-style-${nonce}-\\d+`, 'g'), (mark) => styles.get(mark) ?? mark);
}
