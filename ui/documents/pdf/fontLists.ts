// The engine names one font per text run when it draws onto a page canvas;
// the fallback families join that list so that text without an embedded or
// system face still shows.

// What the engine sets: "<style> <weight> <size>px <typeface>".
const engineFont = /^((?:normal|italic) (?:normal|bold|900) [\d.e+-]+px) (.+)$/s;
// A font the engine loaded itself: its quoted name and a generic family.
const loadedFont = /^"([^"]*)", ([a-z-]+)$/;

export function withFallbackFamilies(font: string, fallback: string | undefined): string {
  if (!fallback) return font;
  const parts = engineFont.exec(font);
  if (!parts) return font;
  const [, head, typeface] = parts as unknown as [string, string, string];
  const loaded = loadedFont.exec(typeface);
  if (loaded) return `${head} "${loaded[1]}", ${fallback}, ${loaded[2]}`;
  // A system font stand-in: the fallback faces come first.
  return `${head} ${fallback}, ${typeface}`;
}

type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

function fontAccessor(context: Context2D): PropertyDescriptor | undefined {
  for (let proto = Object.getPrototypeOf(context); proto; proto = Object.getPrototypeOf(proto)) {
    const descriptor = Object.getOwnPropertyDescriptor(proto, 'font');
    if (descriptor?.set && descriptor.get) return descriptor;
  }
  return undefined;
}

/** Makes every font the engine sets on this context carry the fallback families. */
export function useFallbackFontLists(context: Context2D): void {
  const accessor = fontAccessor(context);
  if (!accessor) return;
  Object.defineProperty(context, 'font', {
    configurable: true,
    get(this: Context2D) {
      return accessor.get!.call(this);
    },
    set(this: Context2D, value: string) {
      accessor.set!.call(this, withFallbackFamilies(value, globalThis.tervalonPdfFallback));
    },
  });
}
