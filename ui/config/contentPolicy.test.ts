// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { pageContentPolicy, serviceOrigins } from './contentPolicy';

const directives = (policy: string) =>
  Object.fromEntries(policy.split('; ').map((directive) => [directive.split(' ')[0], directive.split(' ').slice(1)]));

describe('pageContentPolicy', () => {
  it('lets the page reach nothing outside the app without settings', () => {
    const policy = directives(pageContentPolicy({}));
    expect(policy['default-src']).toEqual(["'self'"]);
    expect(policy['connect-src']).toEqual(["'self'", 'ipc:', 'data:', 'blob:']);
    expect(policy['img-src']).toEqual(["'self'", 'data:', 'blob:']);
    expect(policy['script-src']).toEqual(["'self'", "'wasm-unsafe-eval'"]);
    expect(policy['object-src']).toEqual(["'none'"]);
    // No eval, no inline script, no source that admits any host.
    expect(Object.values(policy).flat()).not.toContain("'unsafe-eval'");
    expect(policy['script-src']).not.toContain("'unsafe-inline'");
    expect(Object.values(policy).flat().filter((source) => /^(\*|https?:|wss?:)$/.test(source))).toEqual([]);
  });

  it('names the service and the crash-report hosts for the page to talk to, and nothing else', () => {
    const policy = directives(
      pageContentPolicy({
        VITE_TERVALON_SERVICE_ORIGIN: ' https://service.example/ ',
        VITE_TERVALON_CRASH_REPORT_CONFIG: JSON.stringify({
          organization: 'o',
          projects: { 'tervalon-webview': 'https://key@o1.ingest.example/7', 'tervalon-windows': 'https://key@o1.ingest.example/8' },
        }),
      }),
    );
    expect(policy['connect-src']).toEqual(["'self'", 'ipc:', 'data:', 'blob:', 'https://service.example', 'https://o1.ingest.example']);
    expect(policy['img-src']).toEqual(["'self'", 'data:', 'blob:']);
    expect(policy['script-src']).toEqual(["'self'", "'wasm-unsafe-eval'"]);
  });

  it('admits the measurement hosts only for the tags whose ids are set', () => {
    const ga4 = directives(pageContentPolicy({ VITE_TERVALON_GA4_ID: 'G-ABC123' }));
    expect(ga4['script-src']).toContain('https://*.googletagmanager.com');
    expect(ga4['connect-src']).toContain('https://*.google-analytics.com');
    expect(ga4['script-src']).not.toContain('https://*.clarity.ms');
    const clarity = directives(pageContentPolicy({ VITE_TERVALON_CLARITY_ID: 'abcde12345' }));
    expect(clarity['script-src']).toContain('https://*.clarity.ms');
    expect(clarity['connect-src']).not.toContain('https://*.google-analytics.com');
  });
});

describe('serviceOrigins', () => {
  it.each([
    ['javascript:alert(1)', []],
    ['service.example', []],
    ['file:///etc/passwd', []],
    ['http://127.0.0.1:8787/api', ['http://127.0.0.1:8787']],
  ])('takes only web origins from the service setting: %s', (service, expected) => {
    expect(serviceOrigins({ VITE_TERVALON_SERVICE_ORIGIN: service })).toEqual(expected);
  });

  it('ignores an unreadable crash-report setting', () => {
    expect(serviceOrigins({ VITE_TERVALON_CRASH_REPORT_CONFIG: '{not json' })).toEqual([]);
  });
});
