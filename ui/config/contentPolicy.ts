// The content policy of the app's own page, made at build time from the
// build settings. A frame of the page that has no address of its own (each
// chapter of a book is shown in a srcdoc frame) inherits it, so whatever a
// chapter's markup asks for, and wherever the chapter's own policy lands, the
// page fetches nothing but the app's own files and the services its settings
// name.
import { parseCrashReportConfig } from './crashReportConfig';

/** The VITE_TERVALON_* settings the policy depends on, as the build reads them. */
export interface PolicySettings {
  VITE_TERVALON_SERVICE_ORIGIN?: string;
  VITE_TERVALON_CRASH_REPORT_CONFIG?: string;
  VITE_TERVALON_GA4_ID?: string;
  VITE_TERVALON_CLARITY_ID?: string;
}

// The hosts each measurement tag loads its script from and reports to.
const ga4Hosts = {
  scripts: ['https://*.googletagmanager.com'],
  images: ['https://*.google-analytics.com', 'https://*.googletagmanager.com'],
  connections: ['https://*.google-analytics.com', 'https://*.analytics.google.com', 'https://*.googletagmanager.com'],
};
const clarityHosts = {
  scripts: ['https://*.clarity.ms', 'https://c.bing.com'],
  images: ['https://*.clarity.ms', 'https://c.bing.com'],
  connections: ['https://*.clarity.ms', 'https://c.bing.com'],
};

/** The origin of an http(s) address, or nothing for anything else. */
export function httpOrigin(address: string): string | null {
  try {
    const url = new URL(address.trim());
    return url.protocol === 'https:' || url.protocol === 'http:' ? url.origin : null;
  } catch {
    return null;
  }
}

/** The outside origins the page talks to: the account service and the crash-report hosts. */
export function serviceOrigins(settings: PolicySettings): string[] {
  const dsns = Object.values(parseCrashReportConfig((settings.VITE_TERVALON_CRASH_REPORT_CONFIG ?? '').trim()).projects);
  const origins = [settings.VITE_TERVALON_SERVICE_ORIGIN ?? '', ...dsns].map(httpOrigin);
  return [...new Set(origins.filter((origin): origin is string => origin !== null))];
}

export function pageContentPolicy(settings: PolicySettings): string {
  const tags = [
    ...((settings.VITE_TERVALON_GA4_ID ?? '').trim() ? [ga4Hosts] : []),
    ...((settings.VITE_TERVALON_CLARITY_ID ?? '').trim() ? [clarityHosts] : []),
  ];
  const unique = (sources: string[]) => [...new Set(sources)];
  const directives: [string, string[]][] = [
    ['default-src', ["'self'"]],
    // Compiled WebAssembly (the PDF engine's decoders, the package reader's database), never eval.
    ['script-src', ["'self'", "'wasm-unsafe-eval'", ...tags.flatMap((tag) => tag.scripts)]],
    // The engines and the book's own styles set inline styles; a chapter's style sheets arrive as blobs.
    ['style-src', ["'self'", "'unsafe-inline'", 'blob:', 'data:']],
    ['img-src', ["'self'", 'data:', 'blob:', ...tags.flatMap((tag) => tag.images)]],
    ['font-src', ["'self'", 'data:', 'blob:']],
    ['media-src', ["'self'", 'data:', 'blob:']],
    // ipc: is the host's door; the page reaches no other outside origin than these.
    ['connect-src', ["'self'", 'ipc:', 'data:', 'blob:', ...serviceOrigins(settings), ...tags.flatMap((tag) => tag.connections)]],
    ['worker-src', ["'self'", 'blob:']],
    ['frame-src', ["'self'", 'blob:']],
    ['object-src', ["'none'"]],
    ['base-uri', ["'self'"]],
    ['form-action', ["'self'"]],
  ];
  return directives.map(([name, sources]) => `${name} ${unique(sources).join(' ')}`).join('; ');
}
