// One page render's cancellable work: whatever it started is cancelled with
// it, and anything started after the cancel is cancelled at once.

export interface Cancellable {
  cancel(): void;
}

export interface RenderScope {
  isActive(): boolean;
  track<T extends Cancellable>(task: T): T;
  cancel(): void;
}

function cancelQuietly(task: Cancellable): void {
  try {
    task.cancel();
  } catch {
    // A task that fails to cancel has nothing left to give the scope.
  }
}

export function createRenderScope(): RenderScope {
  let active = true;
  const tasks = new Set<Cancellable>();
  return {
    isActive: () => active,
    track(task) {
      if (active) tasks.add(task);
      else cancelQuietly(task);
      return task;
    },
    cancel() {
      active = false;
      for (const task of tasks) cancelQuietly(task);
      tasks.clear();
    },
  };
}
