// An SVG picture is shown only as an image's source: there it runs no script
// and loads nothing from outside, but it still draws what it carries in data
// URLs, and those may be pictures of any size. So an SVG is shown only when it
// carries none, however its text spells them (character references, CSS
// escapes, line breaks inside the address), and declares nothing of its own
// (a document type can define entities that grow without end), and when what
// drawing it costs is within its bound (svgWork.ts).
import { isSvgWorkBounded, largestSvgText } from './svgWork';

const predefined: Record<string, string> = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };

/** The text with XML's character references replaced once, as the parser replaces them. */
function withReferencesReplaced(text: string): string {
  return text.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (whole, name: string) => {
    if (name[0] !== '#') return predefined[name] ?? whole;
    const code = name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
    return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
  });
}

/** Whether `bytes`, an SVG document's text, may be shown as an image's source. */
export function isShowableSvg(bytes: Uint8Array, charset = ''): boolean {
  if (charset !== '' && charset !== 'utf-8' && charset !== 'utf8' && charset !== 'us-ascii') return false;
  if (bytes.length > largestSvgText) return false;
  let text: string;
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return false;
  }
  const declared = /^\s*<\?xml[^>]*?encoding\s*=\s*["']([^"']*)["']/i.exec(text);
  if (declared && !/^(utf-?8|us-ascii)$/i.test(declared[1]!)) return false;
  if (/<!(doctype|entity)/i.test(text) || !/<svg[\s>/]/i.test(text)) return false;
  // An address's scheme survives white space inside it, and CSS reads escapes: neither is let through.
  const spelled = withReferencesReplaced(text).replace(/\s+/g, '').toLowerCase();
  if (spelled.includes('\\') || spelled.includes('data:') || spelled.includes('blob:')) return false;
  return isSvgWorkBounded(text);
}
