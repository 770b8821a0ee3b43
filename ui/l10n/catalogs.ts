import { languages } from './languages';

export type MessageCatalog = Readonly<Record<string, string>>;

// Every catalog is bundled into the main script: switching language never waits on a fetch.
const catalogFiles = import.meta.glob<MessageCatalog>('./catalogs/*.json', {
  eager: true,
  import: 'default',
});

function catalogFor(code: string): MessageCatalog {
  return catalogFiles[`./catalogs/${code}.json`] ?? {};
}

export const englishMessages: MessageCatalog = catalogFor('en');

export const messageCatalogs: Readonly<Record<string, MessageCatalog>> = Object.fromEntries(
  languages.map((row) => [row.code, row.code === 'en' ? englishMessages : catalogFor(row.code)]),
);
