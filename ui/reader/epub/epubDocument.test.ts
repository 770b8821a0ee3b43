import { describe, expect, it } from 'vitest';
import { epubContentPolicy, hardenEpubDocument, isExternalHref, linkAt, linkAtPoint, linkHref } from './epubDocument';

const xhtml = 'http://www.w3.org/1999/xhtml';

function parse(text: string, type: DOMParserSupportedType = 'application/xhtml+xml'): Document {
  return new DOMParser().parseFromString(text, type);
}

describe('hardenEpubDocument', () => {
  it('puts the policy first in the head and disarms every refresh, in any letter case', () => {
    const document = parse(
      `<html xmlns="${xhtml}"><head><title>t</title><meta http-equiv="ReFrEsH" content="0; url=https://example.com/"/>` +
        `<meta http-equiv="refresh" content="5"/><meta name="author" content="someone"/></head><body/></html>`,
    );
    hardenEpubDocument(document);
    const head = document.getElementsByTagNameNS('*', 'head')[0];
    const first = head.firstElementChild!;
    expect(first.localName).toBe('meta');
    expect(first.getAttribute('http-equiv')).toBe('Content-Security-Policy');
    expect(first.getAttribute('content')).toBe(epubContentPolicy);
    const metas = Array.from(head.getElementsByTagNameNS('*', 'meta')).slice(1);
    expect(metas.map((meta) => [meta.getAttribute('http-equiv'), meta.getAttribute('content')])).toEqual([
      [null, null],
      [null, null],
      [null, 'someone'],
    ]);
  });

  it('gives a document without a head one, first in its root and in its namespace', () => {
    const document = parse(`<html xmlns="${xhtml}"><body><p>text</p></body></html>`);
    hardenEpubDocument(document);
    const root = document.documentElement;
    const head = root.firstElementChild!;
    expect(head.localName).toBe('head');
    expect(head.namespaceURI).toBe(xhtml);
    expect(head.firstElementChild?.getAttribute('http-equiv')).toBe('Content-Security-Policy');
    expect(head.firstElementChild?.namespaceURI).toBe(xhtml);
  });
});

describe('hardenEpubDocument, as the frame parses the chapter', () => {
  // The engine serialises the chapter's XML and the frame parses that text as
  // HTML: what must not reach the frame has to be gone from the HTML parse too.
  const shown = (source: string) => {
    const document = parse(source);
    expect(document.getElementsByTagName('parsererror')).toHaveLength(0);
    hardenEpubDocument(document);
    return parse(new XMLSerializer().serializeToString(document), 'text/html');
  };
  const outside = 'http://127.0.0.1:9/';
  const page = (body: string, before = '') => `${before}<html xmlns="${xhtml}"><head><title>t</title></head><body>${body}<p>kept</p></body></html>`;

  it.each([
    ['a preconnect', page(`<link rel="preconnect" href="${outside}"/>`)],
    ['hints among other words, in upper case', page(`<link rel="next DNS-Prefetch" href="${outside}"/><link rel="Prefetch" href="${outside}"/>`)],
    ['preloads and a prerender', page(`<link rel="preload" as="image" href="${outside}a"/><link rel="modulepreload" href="${outside}b"/><link rel="prerender" href="${outside}c"/>`)],
    ['a link in another namespace', page(`<link xmlns="urn:example:other" rel="preconnect" href="${outside}"/>`)],
    ['a link named in capitals', page(`<LINK rel="preconnect" href="${outside}"/>`)],
    ['frames', page(`<iframe src="${outside}"/><frame src="${outside}"/><IFRAME xmlns="urn:example:other" src="${outside}"/>`)],
    ['markup hidden in a comment that HTML closes at once', page(`<!--><link rel="preconnect" href="${outside}"/>-->`)],
    ['markup hidden in a processing instruction', page(`<?note a><link rel="preconnect" href="${outside}"/>?>`)],
    ['markup hidden in a CDATA section', page(`<style><![CDATA[</style><link rel="preconnect" href="${outside}"/>]]></style>`)],
    ['markup hidden in the document type', page('', `<!DOCTYPE html SYSTEM "a><iframe src='${outside}'></iframe>">`)],
    ['markup hidden in a comment before the root', page('', `<!--><link rel="preconnect" href="${outside}"/>-->`)],
  ])('leaves no connection to open: %s', (_, source) => {
    const html = shown(source);
    expect(Array.from(html.querySelectorAll('link')).map((link) => link.outerHTML)).toEqual([]);
    expect(Array.from(html.querySelectorAll('iframe, frame')).map((frame) => frame.outerHTML)).toEqual([]);
    expect(html.body.textContent).toContain('kept');
  });

  it("keeps the book's own style sheets, pictures and text", () => {
    const html = shown(page('<link rel="stylesheet" href="../styles/book.css"/><img src="../images/a.png" alt="a"/><p>words &lt;here&gt;</p>'));
    expect(html.querySelector('link')?.getAttribute('href')).toBe('../styles/book.css');
    expect(html.querySelector('img')?.getAttribute('src')).toBe('../images/a.png');
    expect(html.body.textContent).toContain('words <here>');
  });
});

describe('isExternalHref', () => {
  it.each([
    ['https://example.com/', true],
    ['MAILTO:reader@example.com', true],
    ['  \t\nhttp://example.com', true],
    ['ja\u0001vascript:alert(1)', true],
    ['x-custom+scheme.1:thing', true],
    ['//example.com/a', true],
    ['\\\\example.com\\a', true],
    ['chapter2.xhtml#p3', false],
    ['#note', false],
    ['../text/a.html', false],
    ['', false],
  ])('%j is external: %s', (href, external) => {
    expect(isExternalHref(href)).toBe(external);
  });
});

describe('links', () => {
  it('finds the link around a press, an image map area included, and reads href or xlink:href', () => {
    const document = parse(
      `<html xmlns="${xhtml}" xmlns:xlink="http://www.w3.org/1999/xlink"><body>` +
        `<p><a href="ch2.xhtml"><em id="inside">x</em></a></p>` +
        `<map name="m"><area id="area" href="https://example.com/" shape="rect" coords="0,0,9,9"/></map>` +
        `<svg xmlns="http://www.w3.org/2000/svg"><a xlink:href="https://example.org/"><text id="svg">s</text></a></svg>` +
        `<p id="plain">no link</p></body></html>`,
    );
    const link = (id: string) => linkAt(document.getElementById(id)!.firstChild ?? document.getElementById(id));
    expect(linkHref(link('inside')!)).toBe('ch2.xhtml');
    expect(linkHref(linkAt(document.getElementById('area'))!)).toBe('https://example.com/');
    expect(linkHref(link('svg')!)).toBe('https://example.org/');
    expect(link('plain')).toBeNull();
  });
});

describe('linkAtPoint', () => {
  it('finds the area of an image map under the point when the engine answers the picture', () => {
    const document = new DOMParser().parseFromString(
      '<body><img usemap="#m" src="x.png"><map name="m">' +
        '<area id="square" shape="rect" coords="0,0,50,50" href="https://example.com/a">' +
        '<area id="round" shape="circle" coords="100,100,20" href="chapter.xhtml">' +
        '<area id="corner" shape="poly" coords="150,0,200,0,200,50" href="#c"></map></body>',
      'text/html',
    );
    const image = document.querySelector('img')!;
    image.getBoundingClientRect = () => ({ left: 10, top: 20 }) as DOMRect;
    document.elementFromPoint = () => image;
    const at = (x: number, y: number) => linkAtPoint(document, x + 10, y + 20)?.id ?? null;
    expect([at(25, 25), at(105, 110), at(195, 10), at(160, 40), at(300, 300)]).toEqual(['square', 'round', 'corner', null, null]);
  });
});
