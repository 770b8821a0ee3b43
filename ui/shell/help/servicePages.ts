import { translate } from '../../l10n';
import { isNativeHost } from '../../host/platform';
import { openUrl } from './opener';

const accountPages = new Set(['/connect', '/account']);
const languageSegments = new Set(['zh', 'zh-Hant']);
const loopbackHosts = new Set(['localhost', '127.0.0.1', '[::1]']);

function refused(): Error {
  return new Error(translate('app.152f944149ad'));
}

/**
 * Lets through only the service's own account pages, so that an address coming
 * back from the service cannot make the app open anything else.
 */
export function checkServicePageUrl(url: string, origin: string): string {
  const page = new URL(url);
  const service = new URL(origin);
  let path = page.pathname;
  const segments = path.split('/');
  if (segments.length > 2 && languageSegments.has(segments[1]!)) path = '/' + segments.slice(2).join('/');
  if (page.origin !== service.origin || !accountPages.has(path)) throw refused();
  const secure = page.protocol === 'https:' || (page.protocol === 'http:' && loopbackHosts.has(page.hostname));
  if (!secure) throw refused();
  return page.href;
}

export async function openServicePage(url: string, origin: string): Promise<void> {
  const checked = checkServicePageUrl(url, origin);
  if (isNativeHost()) {
    await openUrl(checked);
    return;
  }
  window.open(checked, '_blank', 'noopener,noreferrer');
}
