// What the end-to-end files read but do not make: the documents, the module
// bundles and the service-pointed interface build, made once per run by
// prepare.mjs into one folder (build/e2e, or TERVALON_E2E_PREPARED), and the
// GTK test modules, built by CMake beside the host. Nothing here builds; a
// missing piece says how to make it.
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { clientId } from './host/sign-in-host.mjs';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const preparedFolder = process.env.TERVALON_E2E_PREPARED ?? path.join(repoRoot, 'build/e2e');
export const hostBuildFolder = path.dirname(process.env.TERVALON_HOST_BINARY ?? path.join(repoRoot, 'build/app/tervalon'));

const howToPrepare = 'run `bash e2e/run` (or `node e2e/prepare.mjs`) first';

function prepared(...parts) {
  const file = path.join(preparedFolder, ...parts);
  if (!existsSync(file)) throw new Error(`${file} is not prepared: ${howToPrepare}`);
  return file;
}

/** The store's writers and readers, as the map and package tests drive them (window.tervalonMap). */
export const mapBundleModules = ['store/changeLog.ts', 'store/storeClient.ts', 'map/workspace.ts'];
/** The store's writers and readers of the reader tests (window.tervalonReaderStore). */
export const readerBundleModules = ['store/changeLog.ts', 'store/storeClient.ts'];

/**
 * The interface modules bundled for test pages, by the name the tests ask for:
 * every export of each module becomes a member of `window[global]`. Built from
 * the sources for the run, so the shipped app carries nothing test-only.
 */
export const bundles = {
  store: { global: 'tervalonStore', modules: ['store/storeClient.ts'] },
  changeLog: { global: 'tervalonStore', modules: ['store/changeLog.ts'] },
  storeWithLog: { global: 'tervalonStore', modules: ['store/storeClient.ts', 'store/changeLog.ts'] },
  hostStore: { global: 'tervalonStore', modules: ['store/storeClient.ts', 'store/changeLog.ts', 'store/bookFiles.ts'] },
  browserStore: { global: 'tervalonBrowserStore', modules: ['store/browserStore.ts'] },
  import: { global: 'tervalonImport', modules: ['import/importPipeline.ts', 'map/treeEdits.ts'] },
  map: { global: 'tervalonMap', modules: mapBundleModules },
  readerStore: { global: 'tervalonReaderStore', modules: readerBundleModules },
  // The page's half of the host's Google sign-in, built with no client id: the
  // default build's.
  nativeSignIn: { global: 'tervalonNativeSignIn', modules: ['account/nativeCredentials.ts'] },
  account: {
    global: 'tervalonAccount',
    modules: [
      'account/emailAuth.ts',
      'account/accountProfile.ts',
      'account/sessionStore.ts',
      'account/sessionActivation.ts',
      'account/sessionRefresh.ts',
      'account/sessionSignOut.ts',
      'account/deviceSignIn.ts',
      'store/serverClock.ts',
      'store/storeClient.ts',
    ],
  },
};

/** The script of a bundle of `bundles`, to run in a page. */
export function preparedBundle(name) {
  if (!(name in bundles)) throw new Error(`no bundle named ${name}`);
  return readFileSync(prepared('bundles', `${name}.js`), 'utf8');
}

// The interface build pointed at a loopback stand-in of the account service.
// The stand-in's port is only known when a test starts it, so the build holds
// this origin, which can never be reached, and each test takes a copy with the
// real one written in. The desktop client id is read when the page runs, not
// folded into the build, so one build serves both kinds of copy: it holds a
// mark for the id too, which each copy fills or empties.
export const serviceOriginMark = 'http://service-origin.e2e.invalid';
const desktopClientIdMark = 'desktop-client-id.e2e.invalid';

/** VITE_TERVALON_* settings of the one service-pointed build (names without the prefix). */
export const serviceBuildSettings = { SERVICE_ORIGIN: serviceOriginMark, GOOGLE_DESKTOP_CLIENT_ID: desktopClientIdMark };

/** The desktop client id each kind of copy of that build holds. */
const serviceInterfaces = {
  service: '',
  // The host's own sign-in, with the desktop client of the loopback identity provider.
  desktopSignIn: clientId,
};

const textFile = /\.(html|js|mjs|css|json|webmanifest|txt)$/;

function fillMarks(folder, values) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const file = path.join(folder, entry.name);
    if (entry.isDirectory()) fillMarks(file, values);
    else if (textFile.test(entry.name)) {
      const text = readFileSync(file, 'utf8');
      let filled = text;
      for (const [mark, value] of values) filled = filled.split(mark).join(value);
      if (filled !== text) writeFileSync(file, filled);
    }
  }
}

/**
 * A copy of the service-pointed interface, as `name` (of `serviceInterfaces`)
 * wants it, that talks to the account service at `origin`, in a temporary
 * folder of its own.
 */
export function serviceInterface(name, origin) {
  if (!(name in serviceInterfaces)) throw new Error(`no service-pointed interface named ${name}`);
  const source = prepared('interfaces', 'service');
  const dir = mkdtempSync(path.join(tmpdir(), 'tervalon-service-ui-'));
  cpSync(source, dir, { recursive: true });
  fillMarks(dir, [
    [serviceOriginMark, origin],
    [desktopClientIdMark, serviceInterfaces[name]],
  ]);
  const page = readFileSync(path.join(dir, 'index.html'), 'utf8');
  return {
    dir,
    /** The entry script and style sheet, as the page names them (relative to the folder). */
    script: /<script type="module" crossorigin src="\.\/([^"]+)"/.exec(page)[1],
    styles: /<link rel="stylesheet" crossorigin href="\.\/([^"]+)"/.exec(page)[1],
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

/**
 * The documents of the import and reader tests (fixtures/make-documents.sh,
 * and a copy of the Chinese PDF without its fonts), shared by every file of the
 * run: read them, copy them, never change them in place.
 */
export function preparedDocuments() {
  const folder = path.dirname(prepared('documents', 'documents.json'));
  return {
    folder,
    facts: JSON.parse(readFileSync(path.join(folder, 'documents.json'), 'utf8')),
    path: (name) => path.join(folder, name),
    bytes: (name) => readFileSync(path.join(folder, name)),
  };
}

const gtkTestModules = {
  fileChooser: 'e2e-modules/libtervalon-file-chooser.so',
  pointer: 'e2e-modules/libtervalon-pointer.so',
  clipboardReader: 'e2e-modules/tervalon-clipboard-reader',
};

/** The built GTK test module (or program) `name`: fileChooser, pointer or clipboardReader. */
export function gtkTestModule(name) {
  const file = path.join(hostBuildFolder, gtkTestModules[name]);
  if (!existsSync(file) || !statSync(file).isFile()) {
    throw new Error(`${file} is not built: run \`make e2e-test\`, or build its target in build/app`);
  }
  return file;
}
