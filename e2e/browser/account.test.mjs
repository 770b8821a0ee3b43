// The browser build's account calls in Chromium against the loopback stand-in
// of the account service: the page's origin and the service's differ, so every
// call goes through the service's CORS, and the record clock reads the exposed
// server-time header.
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startAccountService } from '../standins/account-service.mjs';
import { accountFlowTests, pageCall } from './account-flows.mjs';
import { launchChromium } from './chromium.mjs';
import { serveFolder } from './static-server.mjs';
import { preparedBundle } from '../prepared.mjs';

const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));

let site;
let service;
let browser;
let page;

before(async () => {
  let accountScript;
  [site, accountScript] = await Promise.all([serveFolder(dist), preparedBundle('account')]);
  service = await startAccountService({ origins: [site.origin] });
  browser = await launchChromium({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
  const tab = browser.context.pages()[0] ?? (await browser.context.newPage());
  await tab.goto(`${site.origin}/`);
  await tab.locator('.app').waitFor();
  await tab.addScriptTag({ content: accountScript });
  page = {
    origin: site.origin,
    run: (body, ...args) => tab.evaluate(`((args) => ${pageCall(body)})(${JSON.stringify(args)})`),
  };
});

after(async () => {
  await browser?.close();
  await service?.close();
  await site?.close();
});

accountFlowTests(() => ({ page, service }));
