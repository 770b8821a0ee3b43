// Stands in for the reader's default browser in the host's end-to-end tests:
// a desktop entry and a default-application list in a host's XDG folders
// make the desktop's opener start follow-url.mjs for every http and https
// URL, which fetches the page as a browser would, follows its redirects and
// notes each answer in a log that the test reads.
import { readFile, mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const desktopId = 'tervalon-test-browser.desktop';

// `folders`: { data, config } of the host (XDG_DATA_HOME, XDG_CONFIG_HOME).
export async function installTestBrowser(folders, logFile) {
  await mkdir(path.join(folders.data, 'applications'), { recursive: true });
  await mkdir(folders.config, { recursive: true });
  const quote = (text) => `"${text.replace(/[\\"`$]/g, (c) => `\\${c}`)}"`;
  await writeFile(
    path.join(folders.data, 'applications', desktopId),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=Tervalon test browser',
      `Exec=${quote(process.execPath)} ${quote(path.join(here, 'follow-url.mjs'))} ${quote(logFile)} %u`,
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;',
      'NoDisplay=true',
      '',
    ].join('\n'),
  );
  await writeFile(
    path.join(folders.config, 'mimeapps.list'),
    `[Default Applications]\nx-scheme-handler/http=${desktopId}\nx-scheme-handler/https=${desktopId}\n`,
  );
}

// Every visit the browser made: { url, steps: [{ url, status, location?, body? }], error? }.
export async function readBrowserLog(logFile) {
  const text = await readFile(logFile, 'utf8').catch(() => '');
  return text
    .split('\n')
    .filter((line) => line.trim() !== '')
    .map((line) => JSON.parse(line));
}
