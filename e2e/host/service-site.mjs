// The loopback account service and the interface built for it, served from
// loopback beside it, for the host files that run that interface in the host's
// own origin: the bridge, the native store and the book files are the real
// ones, signed in to an account of the service.
import assert from 'node:assert/strict';
import { serveFolder } from '../browser/static-server.mjs';
import { serviceInterface } from '../prepared.mjs';
import { startAccountService } from '../standins/account-service.mjs';
import { allowingOrigins } from './harness.mjs';

export async function startServiceSite() {
  const service = await startAccountService();
  const ui = serviceInterface('service', service.origin);
  const site = await serveFolder(ui.dir, { 'Access-Control-Allow-Origin': '*' }).catch(async (error) => {
    ui.remove();
    await service.close();
    throw error;
  });
  const openApp = (host, session, options) =>
    host.loadInterface(session, `${site.origin}/${ui.styles}`, `${site.origin}/${ui.script}`, options);
  return {
    service,
    /** The environment of a host whose web view may load from the service, its interface and `origins`. */
    hostEnv: (...origins) => allowingOrigins(service.origin, site.origin, ...origins),
    /**
     * Binds the host's library to the account, as a sign-in on this device
     * did earlier, then loads the interface signed in (see loadInterface).
     */
    async openSignedIn(host, { userId, session }, options) {
      const bound = await host.invoke('local_storage', { action: 'bind', args: { userId } });
      assert.equal(bound.ok, true, bound.error);
      await openApp(host, session, options);
    },
    async close() {
      await Promise.all([service.close(), site.close()]);
      ui.remove();
    },
  };
}
