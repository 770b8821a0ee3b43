// A pull of one map of 20,000 cards that another device made into an empty
// library, against the loopback service stand-in, in the real host on the
// native store, the sync client loaded into the host's own page: the time it
// takes and the longest stretch the page could not answer meanwhile.
//
// node bench/sync/hostPullMap.mjs [cards]
import { allowingOrigins, startHost, until } from '../../e2e/host/harness.mjs';
import { startAccountService } from '../../e2e/standins/account-service.mjs';
import { bundleSync } from './syncBundle.mjs';
import { signedInPlainPage } from './hostPage.mjs';
import { reportPull, sendBookElsewhere, startPullWatched } from './syncRuns.mjs';

const cards = Number(process.argv[2] ?? 20_000);

const [script, service] = await Promise.all([bundleSync(), startAccountService()]);
// The shipped program reaches no loopback origin; its test build admits the stand-in's.
const host = await startHost({ env: allowingOrigins(service.origin) });
try {
  const { userId, token } = await signedInPlainPage(host, service);
  const bookId = await sendBookElsewhere(service, token, cards);

  await host.runWithScript(script, 'tervalonSync', startPullWatched, { origin: service.origin, token, userId, bookId });
  reportPull(await until('the pull', () => host.execute('const run = window.tervalonSyncRun; return run.done ? run : false;'), 30 * 60_000), cards);
} finally {
  await host.stop();
  await service.close();
}
