import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../testing/fakeBridge';
import { settle } from '../testing/settle';
import { createAnalytics, initAnalytics, type NativeAnalyticsBridge } from './analytics';
import { consentLifetimeMs, consentStorageKey, readConsent } from './analyticsConsent';

const ga4 = 'G-ABCDE12345';
const clarity = 'abcdefghij';
const now = Date.UTC(2025, 0, 1);

type Queued = unknown[];

function tagWindow() {
  return window as unknown as {
    dataLayer?: IArguments[];
    clarity?: { q?: IArguments[] };
    gtag?: unknown;
    [flag: string]: unknown;
  };
}

const gtagCalls = (): Queued[] => (tagWindow().dataLayer ?? []).map((args) => [...args]);
const clarityCalls = (): Queued[] => (tagWindow().clarity?.q ?? []).map((args) => [...args]);
const tagScripts = () => [...document.head.querySelectorAll('script')].map((script) => script.src);
const screenViews = () => gtagCalls().filter((call) => call[0] === 'event' && call[1] === 'screen_view');

function storeRecord(record: unknown) {
  localStorage.setItem(consentStorageKey, typeof record === 'string' ? record : JSON.stringify(record));
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(now);
  localStorage.clear();
  document.head.innerHTML = '';
  document.documentElement.removeAttribute('data-clarity-mask');
  for (const key of ['dataLayer', 'gtag', 'clarity', `ga-disable-${ga4}`]) delete tagWindow()[key];
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('stored consent', () => {
  it.each<[string, unknown, boolean | null]>([
    ['a valid acceptance', { accepted: true, expires: now + 1 }, true],
    ['a valid refusal', { accepted: false, expires: now + 1000 }, false],
    ['a record expiring right now', { accepted: false, expires: now }, null],
    ['an expired refusal', { accepted: false, expires: now - 1 }, null],
    ['accepted as the text "true"', { accepted: 'true', expires: now + 1000 }, null],
    ['expires as text', { accepted: true, expires: String(now + 1000) }, null],
    ['text that is not JSON', 'yes please', null],
    ['JSON null', 'null', null],
    ['no record', undefined, null],
  ])('%s reads as %j', (_name, record, expected) => {
    if (record !== undefined) storeRecord(record);
    expect(readConsent(localStorage, now)).toBe(expected);
  });
});

describe('configured', () => {
  it.each<[string, string, boolean, boolean]>([
    [ga4, clarity, false, true],
    [` ${ga4} `, '', false, true],
    ['', clarity, false, true],
    ['', '', false, false],
    ['', '', true, true],
    ['UA-12345', clarity, false, false],
    [ga4, 'bad id/../x', false, false],
    ['G-abc12345', '', false, false],
  ])('GA4 %j, Clarity %j, bridge %s: %s', (ga, cl, withBridge, expected) => {
    const bridge = withBridge ? { consent: vi.fn(), event: vi.fn() } : undefined;
    expect(createAnalytics(ga, cl, window, document, bridge).configured).toBe(expected);
  });
});

describe('start-up consent rule', () => {
  it('first start records consent for 180 days, masks the page and loads both tags', () => {
    const instance = createAnalytics(ga4, clarity, window, document);
    initAnalytics(instance);
    expect(JSON.parse(localStorage.getItem(consentStorageKey)!)).toEqual({ accepted: true, expires: now + consentLifetimeMs });
    expect(document.documentElement.getAttribute('data-clarity-mask')).toBe('true');
    expect(tagScripts()).toEqual([
      `https://www.googletagmanager.com/gtag/js?id=${ga4}`,
      `https://www.clarity.ms/tag/${clarity}`,
    ]);
    expect(gtagCalls()[0]).toEqual([
      'consent',
      'default',
      { analytics_storage: 'granted', ad_storage: 'denied', ad_user_data: 'denied', ad_personalization: 'denied' },
    ]);
    expect(gtagCalls()[2]).toEqual([
      'config',
      ga4,
      expect.objectContaining({ send_page_view: false, allow_google_signals: false, page_title: 'Tervalon' }),
    ]);
    expect(screenViews()).toEqual([['event', 'screen_view', expect.objectContaining({ screen_name: 'login' })]]);
    expect(clarityCalls()).toContainEqual(['set', 'app_screen', 'login']);
  });

  it.each<[string, number, boolean]>([
    ['a refusal that has not expired keeps the tags off', now + 1000, false],
    ['an expired refusal grants consent again', now - 1, true],
  ])('%s', (_name, expires, loads) => {
    storeRecord({ accepted: false, expires });
    const instance = createAnalytics(ga4, clarity, window, document);
    initAnalytics(instance);
    instance.screen('shelf');
    instance.event('book_imported');
    expect(tagScripts().length > 0).toBe(loads);
    expect(gtagCalls().length > 0).toBe(loads);
    expect(JSON.parse(localStorage.getItem(consentStorageKey)!).accepted).toBe(loads);
  });

  it('sends nothing at all when no id is configured', () => {
    initAnalytics(createAnalytics('', '', window, document));
    expect(tagScripts()).toEqual([]);
    expect(tagWindow().gtag).toBeUndefined();
    expect(document.documentElement.hasAttribute('data-clarity-mask')).toBe(false);
  });
});

describe('screens and events', () => {
  it('sends a screen only when it changes, and only allow-listed events', () => {
    const instance = createAnalytics(ga4, clarity, window, document);
    instance.screen('signup');
    initAnalytics(instance);
    for (const name of ['shelf', 'shelf', 'reader', 'shelf']) instance.screen(name);
    expect(screenViews().map((call) => (call[2] as { screen_name: string }).screen_name)).toEqual([
      'signup',
      'shelf',
      'reader',
      'shelf',
    ]);
    instance.event('excerpt_created');
    instance.event('book_title_was_secret');
    const events = gtagCalls().filter((call) => call[0] === 'event' && call[1] !== 'screen_view');
    expect(events.map((call) => call[1])).toEqual(['excerpt_created']);
    expect(clarityCalls().filter((call) => call[0] === 'event')).toEqual([['event', 'excerpt_created']]);
  });

  it('on the Android host (no GA4 id) events reach Clarity only', () => {
    const instance = createAnalytics('', clarity, window, document);
    initAnalytics(instance);
    instance.event('node_reorganized');
    expect(tagScripts()).toEqual([`https://www.clarity.ms/tag/${clarity}`]);
    expect(tagWindow().gtag).toBeUndefined();
    expect(clarityCalls()).toContainEqual(['event', 'node_reorganized']);
  });

  it('with a native bridge consent, screens and events go to the host and GA4 stays unloaded', () => {
    const bridge: NativeAnalyticsBridge = { consent: vi.fn(), event: vi.fn() };
    const instance = createAnalytics(ga4, '', window, document, bridge);
    initAnalytics(instance);
    instance.event('book_imported');
    expect(bridge.consent).toHaveBeenCalledWith(true);
    expect(vi.mocked(bridge.event).mock.calls).toEqual([['screen_view', 'login'], ['book_imported']]);
    expect(tagScripts()).toEqual([]);
  });
});

describe('declining', () => {
  it('after measurement started, disables GA4, sends denied updates and reloads', () => {
    const reload = vi.fn();
    const fakeWindow = Object.create(window, { location: { value: { reload } } }) as Window;
    const instance = createAnalytics(ga4, clarity, fakeWindow, document);
    initAnalytics(instance);
    instance.choose(false);
    const tags = fakeWindow as unknown as Record<string, unknown> & { dataLayer: IArguments[]; clarity: { q: IArguments[] } };
    expect(tags[`ga-disable-${ga4}`]).toBe(true);
    expect([...tags.dataLayer.at(-1)!]).toEqual([
      'consent',
      'update',
      { analytics_storage: 'denied', ad_storage: 'denied', ad_user_data: 'denied', ad_personalization: 'denied' },
    ]);
    expect([...tags.clarity.q.at(-1)!]).toEqual(['consentv2', { analytics_Storage: 'denied', ad_Storage: 'denied' }]);
    expect(reload).toHaveBeenCalledOnce();
    expect(JSON.parse(localStorage.getItem(consentStorageKey)!).accepted).toBe(false);
  });

  it('with a bridge and no Clarity id, stops without a reload and resends the screen on a new start', () => {
    const bridge: NativeAnalyticsBridge = { consent: vi.fn(), event: vi.fn() };
    const instance = createAnalytics('', '', window, document, bridge);
    initAnalytics(instance);
    instance.choose(false);
    instance.event('book_imported');
    expect(vi.mocked(bridge.consent).mock.calls).toEqual([[true], [false]]);
    instance.choose(true);
    expect(vi.mocked(bridge.event).mock.calls).toEqual([['screen_view', 'login'], ['screen_view', 'login']]);
  });
});

describe('callNativeAnalytics', () => {
  it('sends calls to the host one after another and goes on after a failure', async () => {
    const { callNativeAnalytics } = await import('./analytics');
    let release!: () => void;
    const answers: Record<string, () => Promise<void>> = {
      slow: () => new Promise<void>((resolve) => (release = resolve)),
      fails: () => Promise.reject(new Error('Unsupported analytics event')),
      after: async () => {},
    };
    const bridge = installFakeBridge({
      'plugin:native-auth|analytics_event': (payload) => answers[(payload as { name: string }).name]!(),
    });
    const seen = () => bridge.calls.map(({ cmd, payload }) => `${cmd}:${(payload as { name: string }).name}`);
    try {
      void callNativeAnalytics('analytics_event', { name: 'slow' });
      void callNativeAnalytics('analytics_event', { name: 'fails' });
      const last = callNativeAnalytics('analytics_event', { name: 'after' });
      await settle();
      expect(seen()).toEqual(['plugin:native-auth|analytics_event:slow']);
      release();
      await last;
      expect(seen()).toEqual([
        'plugin:native-auth|analytics_event:slow',
        'plugin:native-auth|analytics_event:fails',
        'plugin:native-auth|analytics_event:after',
      ]);
    } finally {
      bridge.uninstall();
    }
  });
});
