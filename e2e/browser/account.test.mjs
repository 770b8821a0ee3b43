// The browser build's account calls in Chromium against the loopback stand-in
// of the account service: the page's origin and the service's differ, so every
// call goes through the service's CORS, and the record clock reads the exposed
// server-time header. The page is the interface built for the stand-in: the
// only outside origin its content policy lets it reach is its service's.
import { after, before } from 'node:test';
import { startAccountService } from '../standins/account-service.mjs';
import { accountFlowTests, pageCall } from './account-flows.mjs';
import { launchChromium, runPageScript } from './chromium.mjs';
import { serveFolder } from './static-server.mjs';
import { preparedBundle, serviceInterface } from '../prepared.mjs';

let ui;
let site;
let service;
let browser;
let page;

before(async () => {
  service = await startAccountService();
  ui = serviceInterface('service', service.origin);
  let accountScript;
  [site, accountScript] = await Promise.all([serveFolder(ui.dir), preparedBundle('account')]);
  service.allowOrigin(site.origin);
  browser = await launchChromium({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
  const tab = browser.context.pages()[0] ?? (await browser.context.newPage());
  await tab.goto(`${site.origin}/`);
  await tab.locator('.app').waitFor();
  await runPageScript(tab, accountScript);
  page = {
    origin: site.origin,
    run: (body, ...args) => tab.evaluate(`((args) => ${pageCall(body)})(${JSON.stringify(args)})`),
  };
});

after(async () => {
  await browser?.close();
  await service?.close();
  await site?.close();
  ui?.remove();
});

accountFlowTests(() => ({ page, service }));
