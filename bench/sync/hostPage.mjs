// The host's page the sync benchmarks run in, signed in to the stand-in.
import { until } from '../../e2e/host/harness.mjs';
import { signedInAccount } from './syncRuns.mjs';

/**
 * The app's own page connects to no loopback origin (its content policy); a
 * plain page of the app's origin has no such policy and the same bridge. It
 * is opened once the first page has moved the browser library in, and its
 * library is bound to a new account of the service.
 */
export async function signedInPlainPage(host, service) {
  await host.waitForPage();
  await until('the first page to move the browser library in', async () =>
    (await host.invoke('local_storage', { action: 'get', args: { table: 'meta', id: 'indexeddb-migrated' } })).value != null);
  await host.openPlainPage();
  service.allowOrigin(await host.execute('return location.origin;'));
  const account = await signedInAccount(service);
  const bound = await host.invoke('local_storage', { action: 'bind', args: { userId: account.userId } });
  if (!bound.ok) throw new Error(bound.error);
  return account;
}
