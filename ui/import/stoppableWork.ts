// Engine work that races a timer: once the race is over, the work stops at
// its next step and whatever it opened is destroyed, so nothing abandoned
// keeps engine resources.
import { translate } from '../l10n';

export interface Destroyable {
  destroy(): unknown;
}

function destroyQuietly(resource: Destroyable): void {
  // Not awaited: a stuck engine must not hold up the answer of a finished race.
  Promise.resolve()
    .then(() => resource.destroy())
    .catch(() => undefined);
}

export class StoppableWork {
  #live = true;
  #opened: Destroyable[] = [];

  /** `endedKey` names the internal error that stops the work; it never reaches the reader. */
  constructor(private readonly endedKey: string) {}

  get live(): boolean {
    return this.#live;
  }

  /** Called after every awaited step. */
  step(): void {
    if (!this.#live) throw new Error(translate(this.endedKey));
  }

  /** Takes charge of destroying what the work opened, also when it opened it too late. */
  adopt<T extends Destroyable>(resource: T): T {
    if (!this.#live) {
      destroyQuietly(resource);
      this.step();
    }
    this.#opened.push(resource);
    return resource;
  }

  /** Hands a resource over to the caller, who destroys it; the work no longer does. */
  release(resource: Destroyable): void {
    this.#opened = this.#opened.filter((opened) => opened !== resource);
  }

  end(): void {
    this.#live = false;
    for (const resource of this.#opened) destroyQuietly(resource);
    this.#opened = [];
  }
}
