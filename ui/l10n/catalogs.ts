import englishCatalog from './catalogs/en.json';

export type MessageCatalog = Readonly<Record<string, string>>;

// English is every text's fallback and most starts' language, so it comes with
// the start. Each other catalog is a chunk of its own: the start loads the
// reader's one, a switch loads the one picked.
const catalogChunks = import.meta.glob<MessageCatalog>(['./catalogs/*.json', '!./catalogs/en.json'], {
  import: 'default',
});

export const englishMessages: MessageCatalog = englishCatalog;

const loaded = new Map<string, MessageCatalog>([['en', englishMessages]]);
const loading = new Map<string, Promise<MessageCatalog>>();

/** The catalog of `code` when it has been loaded. */
export function loadedCatalog(code: string): MessageCatalog | undefined {
  return loaded.get(code);
}

/** Loads the catalog of `code` once; a failed load is tried again by the next call. */
export function loadCatalog(code: string): Promise<MessageCatalog> {
  const ready = loaded.get(code);
  if (ready) return Promise.resolve(ready);
  const pending = loading.get(code);
  if (pending) return pending;
  const chunk = catalogChunks[`./catalogs/${code}.json`];
  if (!chunk) return Promise.reject(new Error(`No catalog for ${code}`));
  const load = chunk().then(
    (catalog) => {
      loaded.set(code, catalog);
      loading.delete(code);
      return catalog;
    },
    (error: unknown) => {
      loading.delete(code);
      throw error;
    },
  );
  loading.set(code, load);
  return load;
}
