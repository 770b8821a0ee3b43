// The SQL engine, loaded the first time a package is imported and kept for the
// life of the page. Its WebAssembly module is an asset beside the script.
import type { SqlJsStatic } from 'sql.js';
import wasmUrl from 'sql.js/dist/sql-wasm-browser.wasm?url';

export type SqlEngine = SqlJsStatic;

let engine: Promise<SqlEngine> | undefined;

export function loadSqlEngine(): Promise<SqlEngine> {
  engine ??= import('sql.js')
    .then(({ default: initSqlJs }) => initSqlJs({ locateFile: () => new URL(wasmUrl, import.meta.url).href }))
    .catch((error: unknown) => {
      // A failed load (a network hiccup in a plain browser) may be tried again by the next import.
      engine = undefined;
      throw error;
    });
  return engine;
}
