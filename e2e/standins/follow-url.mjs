// The test browser that system-browser.mjs installs: node follow-url.mjs <log> <url>.
// Loads the URL, follows redirects as a browser does, and appends one JSON
// line per visit to the log.
import { appendFile } from 'node:fs/promises';

const [logFile, start] = process.argv.slice(2);
const visit = { url: start, steps: [] };
try {
  let url = start;
  for (let hop = 0; hop < 10; hop += 1) {
    const response = await fetch(url, { redirect: 'manual' });
    const location = response.headers.get('location');
    if (response.status >= 300 && response.status < 400 && location) {
      visit.steps.push({ url, status: response.status, location });
      url = new URL(location, url).toString();
      continue;
    }
    visit.steps.push({
      url,
      status: response.status,
      headers: Object.fromEntries(response.headers),
      body: await response.text(),
    });
    break;
  }
} catch (error) {
  visit.error = String(error);
}
await appendFile(logFile, `${JSON.stringify(visit)}\n`);
