import { buildSettings } from '../config/buildSettings';
import { invoke } from '../host/ipc';
import { analyticsPlatform, isAndroidHost, isNativeIos } from '../host/platform';
import { readConsent, storeConsent } from './analyticsConsent';

export const allowedEvents: ReadonlySet<string> = new Set(['book_imported', 'excerpt_created', 'node_reorganized']);

const ga4Pattern = /^G-[A-Z0-9]{5,20}$/;
const clarityPattern = /^[a-zA-Z0-9]{5,30}$/;
const ga4ScriptBase = 'https://www.googletagmanager.com/gtag/js?id=';
const clarityScriptBase = 'https://www.clarity.ms/tag/';

export interface NativeAnalyticsBridge {
  consent(accepted: boolean): void;
  event(name: string, screen?: string): void;
}

export interface Analytics {
  readonly configured: boolean;
  readChoice(): boolean | null;
  start(): void;
  choose(accepted: boolean): void;
  screen(name: string): void;
  event(name: string): void;
}

type TagFunction = ((...args: unknown[]) => void) & { q?: unknown[] };

interface TagWindow {
  dataLayer?: unknown[];
  gtag?: TagFunction;
  clarity?: TagFunction;
  [flag: `ga-disable-${string}`]: boolean;
}

function appendScript(doc: Document, src: string): void {
  const script = doc.createElement('script');
  script.async = true;
  script.src = src;
  doc.head.appendChild(script);
}

export function createAnalytics(
  ga4Id = '',
  clarityId = '',
  win: Window = window,
  doc: Document = document,
  bridge?: NativeAnalyticsBridge,
): Analytics {
  const ga4 = ga4Id.trim();
  const clarity = clarityId.trim();
  const tags = win as unknown as TagWindow;
  // An unset or malformed id loads nothing: the host page holds the IPC bridge and no content policy.
  const configured =
    (ga4 === '' || ga4Pattern.test(ga4)) &&
    (clarity === '' || clarityPattern.test(clarity)) &&
    (bridge !== undefined || ga4 !== '' || clarity !== '');

  const storage = (() => {
    try {
      return win.localStorage;
    } catch {
      return undefined;
    }
  })();
  let choice = readConsent(storage, Date.now());
  let started = false;
  let currentScreen = 'login';
  let lastScreenSent: string | null = null;

  const labels = () => ({
    app_name: 'Tervalon',
    page_title: 'Tervalon',
    page_location: `${buildSettings.serviceOrigin}/app`,
    page_referrer: '',
    app_platform: analyticsPlatform(win.navigator.userAgent),
  });

  function loadGa4(): void {
    tags.dataLayer = tags.dataLayer ?? [];
    const dataLayer = tags.dataLayer;
    // gtag.js reads queued calls as arguments objects, not arrays.
    tags.gtag = function gtag() {
      dataLayer.push(arguments);
    };
    tags.gtag('consent', 'default', {
      analytics_storage: 'granted',
      ad_storage: 'denied',
      ad_user_data: 'denied',
      ad_personalization: 'denied',
    });
    tags.gtag('js', new Date());
    const { page_location, page_title, page_referrer } = labels();
    tags.gtag('config', ga4, {
      send_page_view: false,
      allow_google_signals: false,
      allow_ad_personalization_signals: false,
      page_location,
      page_title,
      page_referrer,
    });
    appendScript(doc, ga4ScriptBase + encodeURIComponent(ga4));
  }

  function loadClarity(): void {
    const queue: TagFunction = function clarityQueue() {
      (queue.q = queue.q ?? []).push(arguments);
    };
    tags.clarity = queue;
    queue('set', 'app_surface', 'client');
    queue('consentv2', { analytics_Storage: 'granted', ad_Storage: 'denied' });
    appendScript(doc, clarityScriptBase + encodeURIComponent(clarity));
  }

  function sendScreen(): void {
    if (!started || choice !== true || currentScreen === lastScreenSent) return;
    lastScreenSent = currentScreen;
    if (bridge) bridge.event('screen_view', currentScreen);
    else tags.gtag?.('event', 'screen_view', { screen_name: currentScreen, ...labels() });
    tags.clarity?.('set', 'app_screen', currentScreen);
  }

  function start(): void {
    if (!configured || choice !== true || started) return;
    started = true;
    bridge?.consent(true);
    doc.documentElement.setAttribute('data-clarity-mask', 'true');
    if (ga4 !== '' && !bridge) loadGa4();
    if (clarity !== '') loadClarity();
    sendScreen();
  }

  function choose(accepted: boolean): void {
    choice = accepted;
    storeConsent(storage, accepted, Date.now());
    if (accepted) {
      start();
      return;
    }
    if (!started) return;
    bridge?.consent(false);
    if (bridge && clarity === '') {
      started = false;
      lastScreenSent = null;
      return;
    }
    if (ga4 !== '') tags[`ga-disable-${ga4}`] = true;
    tags.gtag?.('consent', 'update', {
      analytics_storage: 'denied',
      ad_storage: 'denied',
      ad_user_data: 'denied',
      ad_personalization: 'denied',
    });
    tags.clarity?.('consentv2', { analytics_Storage: 'denied', ad_Storage: 'denied' });
    win.location.reload();
  }

  return {
    configured,
    readChoice: () => readConsent(storage, Date.now()),
    start,
    choose,
    screen(name: string) {
      currentScreen = name;
      sendScreen();
    },
    event(name: string) {
      try {
        if (!started || choice !== true || !allowedEvents.has(name)) return;
        if (bridge) bridge.event(name);
        else tags.gtag?.('event', name, labels());
        tags.clarity?.('event', name);
      } catch {
        // Measurement never disturbs the reader's work.
      }
    },
  };
}

let nativeChain: Promise<unknown> = Promise.resolve();

// Native analytics calls reach the host one after another; a failed call does not stop the next.
export function callNativeAnalytics(command: string, args: Record<string, unknown>): Promise<void> {
  const call = nativeChain.then(() => invoke(`plugin:native-auth|${command}`, args));
  nativeChain = call.catch(() => undefined);
  return nativeChain.then(() => undefined);
}

export const nativeAnalyticsBridge: NativeAnalyticsBridge = {
  consent: (accepted) => void callNativeAnalytics('analytics_consent', { accepted }),
  event: (name, screen) => void callNativeAnalytics('analytics_event', { name, screen: screen ?? null }),
};

export const analytics: Analytics = createAnalytics(
  isAndroidHost() ? '' : buildSettings.ga4MeasurementId,
  buildSettings.clarityProjectId,
  window,
  document,
  isNativeIos() ? nativeAnalyticsBridge : undefined,
);

export function initAnalytics(instance: Analytics): void {
  if (instance.readChoice() === null) instance.choose(true);
  else instance.start();
}
