import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, uninstallFakeBridge } from '../../testing/fakeBridge';
import { checkServicePageUrl, openServicePage } from './servicePages';

const origin = 'https://service.example';
const refusal = 'Invalid account-linking URL';

describe('checkServicePageUrl', () => {
  it.each([
    ['https://service.example/account', origin, 'https://service.example/account'],
    ['https://service.example/connect?code=AB12#top', origin, 'https://service.example/connect?code=AB12#top'],
    ['https://service.example/zh-Hant/account?x=1', origin, 'https://service.example/zh-Hant/account?x=1'],
    ['https://service.example/zh/connect', origin, 'https://service.example/zh/connect'],
    ['HTTPS://Service.Example:443/account', origin, 'https://service.example/account'],
    ['http://localhost:8787/connect', 'http://localhost:8787', 'http://localhost:8787/connect'],
    ['http://127.0.0.1:9/account', 'http://127.0.0.1:9', 'http://127.0.0.1:9/account'],
    ['http://[::1]:9/account', 'http://[::1]:9', 'http://[::1]:9/account'],
  ])('lets %s through', (url, from, expected) => {
    expect(checkServicePageUrl(url, from)).toBe(expected);
  });

  it.each([
    ['a language segment alone', 'https://service.example/zh-Hant', origin],
    ['another language segment', 'https://service.example/de/account', origin],
    ['a deeper path', 'https://service.example/account/x', origin],
    ['two language segments', 'https://service.example/zh/zh/account', origin],
    ['another page of the service', 'https://service.example/help', origin],
    ['another scheme', 'http://service.example/account', origin],
    ['another port', 'https://service.example:8443/account', origin],
    ['another host', 'https://evil.example/account', origin],
    ['plain http off loopback', 'http://service.test/connect', 'http://service.test'],
  ])('refuses %s', (_case, url, from) => {
    expect(() => checkServicePageUrl(url, from)).toThrow(refusal);
  });

  it('fails with the parser error for a text that is no URL', () => {
    expect(() => checkServicePageUrl('not a url', origin)).toThrow(TypeError);
  });
});

describe('openServicePage', () => {
  afterEach(() => {
    vi.restoreAllMocks();
    uninstallFakeBridge();
  });

  it('opens a new tab without opener or referrer in a plain browser', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await openServicePage('https://service.example/account', origin);
    expect(open).toHaveBeenCalledWith('https://service.example/account', '_blank', 'noopener,noreferrer');
  });

  it('hands the page to the host opener inside the host, and never a refused one', async () => {
    const bridge = installFakeBridge({ 'plugin:opener|open_url': () => null });
    await openServicePage('https://service.example/connect', origin);
    await expect(openServicePage('https://elsewhere.example/connect', origin)).rejects.toThrow(refusal);
    expect(bridge.calls).toEqual([{ cmd: 'plugin:opener|open_url', payload: { url: 'https://service.example/connect' } }]);
  });
});
