// The native store's command-line harness as a child process: one JSON
// request per line in, one {"ok"} or {"error"} line out.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { createInterface } from 'node:readline';

interface Waiter {
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

export class StoreCli {
  private readonly child: ChildProcessWithoutNullStreams;
  private readonly waiting: Waiter[] = [];
  private readonly exited: Promise<void>;
  private stderr = '';

  constructor(binary: string, database: string) {
    this.child = spawn(binary, [database], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.child.stderr.on('data', (chunk: Buffer) => {
      this.stderr += chunk.toString();
    });
    createInterface({ input: this.child.stdout }).on('line', (line) => this.answer(line));
    this.exited = new Promise((resolve) => {
      this.child.on('close', () => {
        for (const waiter of this.waiting.splice(0)) {
          waiter.reject(new Error(`store harness ended: ${this.stderr}`));
        }
        resolve();
      });
    });
    this.child.on('error', () => undefined);
  }

  private answer(line: string): void {
    const waiter = this.waiting.shift();
    if (!waiter) return;
    const reply = JSON.parse(line) as { ok?: unknown; error?: string };
    if ('error' in reply) waiter.reject(reply.error);
    else waiter.resolve(reply.ok ?? null);
  }

  /** As the host's `local_storage` answers: the result, or a rejection with the store's text. */
  request(action: string, args: unknown): Promise<unknown> {
    return new Promise((resolve, reject) => {
      this.waiting.push({ resolve, reject });
      this.child.stdin.write(`${JSON.stringify({ action, args })}\n`);
    });
  }

  async close(): Promise<void> {
    this.child.stdin.end();
    await this.exited;
  }
}
