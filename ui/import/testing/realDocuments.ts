// Documents no one here wrote, built by the end-to-end fixture script from
// Debian packages (.ci/debian-packages). Test files share one build per
// version of the script; the files are only ever read.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, renameSync, rmSync } from 'node:fs';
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

const script = join(dirname(fileURLToPath(import.meta.url)), '../../../e2e/fixtures/make-documents.sh');

function buildOnce(only: 'all' | 'pdf'): string {
  const version = createHash('sha256').update(readFileSync(script)).update(only).digest('hex').slice(0, 16);
  const folder = join(tmpdir(), `tervalon-documents-${version}`);
  if (existsSync(join(folder, 'documents.json'))) return folder;
  const building = mkdtempSync(join(tmpdir(), 'tervalon-documents-building-'));
  execFileSync('bash', [script, building, only], { stdio: ['ignore', 'ignore', 'inherit'] });
  try {
    renameSync(building, folder);
  } catch {
    // Another test file finished the same build first.
    rmSync(building, { recursive: true, force: true });
  }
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
