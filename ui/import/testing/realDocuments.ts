// Documents no one here wrote, built by the end-to-end fixture script from
// Debian packages (.ci/debian-packages). Test files share one build per
// version of the script; the files are only ever read.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export interface DocumentFacts {
  kind: 'pdf' | 'epub' | null;
  password?: string;
  cover?: boolean;
  opens?: boolean;
}

export interface RealDocuments {
  readonly folder: string;
  readonly facts: Readonly<Record<string, DocumentFacts>>;
  /** A fresh buffer holding exactly the file. */
  bytes(name: string): ArrayBuffer;
}

const repoRoot = join(dirname(fileURLToPath(import.meta.url)), '../../..');
const script = join(repoRoot, 'e2e/fixtures/make-documents.sh');
// What the end-to-end preparation made (a superset of every kind asked for here),
// marked with the version of the script that made it.
const preparedFolder = join(process.env.TERVALON_E2E_PREPARED ?? join(repoRoot, 'build/e2e'), 'documents');

const scriptVersion = (only: string) => createHash('sha256').update(readFileSync(script)).update(only).digest('hex').slice(0, 16);

function preparedByTheSameScript(): string | null {
  try {
    return readFileSync(join(preparedFolder, 'script-version'), 'utf8').trim() === scriptVersion('all') ? preparedFolder : null;
  } catch {
    return null;
  }
}

function buildOnce(only: 'all' | 'pdf'): string {
  const prepared = preparedByTheSameScript();
  if (prepared) return prepared;
  const folder = join(tmpdir(), `tervalon-documents-${scriptVersion(only)}`);
  if (existsSync(join(folder, 'documents.json'))) return folder;
  // Test files that start together build once: the first takes the lock and
  // builds, the others wait for it and then find the folder made.
  execFileSync(
    'flock',
    [
      `${folder}.lock`,
      'bash',
      '-c',
      'test -f "$1/documents.json" || { rm -rf "$1.building" && bash "$2" "$1.building" "$3" && mv "$1.building" "$1"; }',
      'build-documents',
      folder,
      script,
      only,
    ],
    { stdio: ['ignore', 'ignore', 'inherit'] },
  );
  return folder;
}

/** "pdf" leaves out the EPUBs, whose making takes seconds. */
export function makeRealDocuments(only: 'all' | 'pdf' = 'all'): RealDocuments {
  const folder = buildOnce(only);
  const facts = JSON.parse(readFileSync(join(folder, 'documents.json'), 'utf8')) as Record<string, DocumentFacts>;
  return {
    folder,
    facts,
    bytes(name) {
      const file = readFileSync(join(folder, name));
      return file.buffer.slice(file.byteOffset, file.byteOffset + file.byteLength) as ArrayBuffer;
    },
  };
}
