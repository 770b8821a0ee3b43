// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { MapNode } from '../store/types';
import { createEditQueue } from './editQueue';
import { mapNode } from './mapFixtures';

const letRun = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A store whose writes finish only when the test lets them. */
function slowStore(initial: MapNode[]) {
  let stored = initial;
  const log: string[] = [];
  const pending: (() => void)[] = [];
  return {
    log,
    stored: () => stored,
    /** Lets the edit that is waiting at its write finish it. */
    release: async () => {
      await letRun();
      pending.shift()!();
    },
    store: {
      read: async () => {
        log.push(`read ${stored.length}`);
        return stored;
      },
      write: (_previous: MapNode[], next: MapNode[]) =>
        new Promise<void>((resolve, reject) => {
          pending.push(() => {
            if (next.some((node) => node.title === 'refused')) {
              log.push('refused');
              reject(new Error('disk full'));
              return;
            }
            stored = next;
            log.push(`wrote ${next.length}`);
            resolve();
          });
        }),
    },
  };
}

const add = (title: string) => (nodes: MapNode[]) => [...nodes, mapNode(`n${nodes.length}`, null, nodes.length, { title })];

describe('the edit queue', () => {
  it('reads for each edit only after the edit before it has written', async () => {
    const fake = slowStore([]);
    const queue = createEditQueue(fake.store);
    const first = queue.enqueue(add('one'));
    const second = queue.enqueue(add('two'));
    await letRun();
    expect(fake.log).toEqual(['read 0']);
    await fake.release();
    await fake.release();
    const results = await Promise.all([first, second]);
    expect(fake.log).toEqual(['read 0', 'wrote 1', 'read 1', 'wrote 2']);
    expect(results.map((result) => result!.next.map((node) => node.order))).toEqual([[0], [0, 1]]);
  });

  it('fails only the edit that failed; the next one goes on', async () => {
    const fake = slowStore([]);
    const queue = createEditQueue(fake.store);
    const failing = queue.enqueue(add('refused'));
    const throwing = queue.enqueue(() => {
      throw new Error('bad transform');
    });
    const after = queue.enqueue(add('fine'));
    await fake.release();
    await expect(failing).rejects.toThrow('disk full');
    await expect(throwing).rejects.toThrow('bad transform');
    await letRun();
    await fake.release();
    expect((await after)!.next.map((node) => node.title)).toEqual(['fine']);
  });

  it('shows each edit while it is written, and takes it back only when its write fails', async () => {
    const fake = slowStore([]);
    const queue = createEditQueue(fake.store);
    const seen: string[] = [];
    const show = (name: string) => () => {
      seen.push(`show ${name}`);
      return () => seen.push(`take back ${name}`);
    };
    const done = (name: string) => () => seen.push(`written ${name}`);
    const first = queue.enqueue(add('one'), done('one'), show('one'));
    const refused = queue.enqueue(add('refused'), done('refused'), show('refused'));
    await letRun();
    expect(seen).toEqual(['show one']);
    await fake.release();
    await first;
    await letRun();
    await fake.release();
    await expect(refused).rejects.toThrow('disk full');
    expect(seen).toEqual(['show one', 'written one', 'show refused', 'take back refused']);
    expect(fake.stored().map((node) => node.title)).toEqual(['one']);
  });

  it('skips an edit whose read yields nothing', async () => {
    const queue = createEditQueue({ read: async () => null, write: async () => {} });
    let ran = false;
    expect(
      await queue.enqueue((nodes) => {
        ran = true;
        return nodes;
      }),
    ).toBeNull();
    expect(ran).toBe(false);
  });

  it('flushes to the last queued edit and fails when it failed', async () => {
    const fake = slowStore([]);
    const queue = createEditQueue(fake.store);
    await expect(queue.flush()).resolves.toBeUndefined();
    const edit = queue.enqueue(add('refused'));
    const flushed = queue.flush();
    await fake.release();
    await expect(edit).rejects.toThrow('disk full');
    await expect(flushed).rejects.toThrow('disk full');
  });

  it("gives each edit a flush that waits for what was queued up to its end, without failing", async () => {
    const fake = slowStore([]);
    const queue = createEditQueue(fake.store);
    const first = queue.enqueue(add('one'), () => {
      void queue.enqueue(add('refused'));
    });
    await fake.release();
    const result = (await first)!;
    let settled = false;
    const waiting = result.flush().then(() => {
      settled = true;
    });
    await letRun();
    expect(settled).toBe(false);
    await fake.release();
    await waiting;
    expect(fake.log.at(-1)).toBe('refused');
  });
});
