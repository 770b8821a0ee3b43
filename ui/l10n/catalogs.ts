import { languages } from './languages';

export type MessageCatalog = Readonly<Record<string, string>>;

// Every catalog is bundled into the main script: switching language never
// waits on a fetch. Each comes as its JSON text, read once as the script
// starts: the engine scans a string in one pass and reads JSON faster than it
// compiles the same catalogs as object literals, property by property.
const catalogTexts = import.meta.glob<string>('./catalogs/*.json', {
  eager: true,
  query: '?raw',
  import: 'default',
});

function catalogFor(code: string): MessageCatalog {
  const text = catalogTexts[`./catalogs/${code}.json`];
  return text === undefined ? {} : (JSON.parse(text) as MessageCatalog);
}

export const englishMessages: MessageCatalog = catalogFor('en');

// A catalog's text is read the first time its language is looked up, not as
// the script starts: reading all eleven held up the library's first frame,
// where one or two are ever used.
export const messageCatalogs: Readonly<Record<string, MessageCatalog>> = Object.defineProperties(
  {},
  Object.fromEntries(
    languages.map((row): [string, PropertyDescriptor] => {
      let catalog: MessageCatalog | undefined = row.code === 'en' ? englishMessages : undefined;
      return [row.code, { enumerable: true, get: () => (catalog ??= catalogFor(row.code)) }];
    }),
  ),
);
