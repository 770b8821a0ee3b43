import { invoke } from '../../host/ipc';

export interface AppPlugin {
  /** Registers the phone's back-button listener; resolves with the function that removes it. */
  onBackButton(listener: () => void): Promise<() => void>;
  exit(code: number): Promise<void>;
}

// The desktop host has no back button to listen to; only the phone hosts answer this.
async function onBackButton(): Promise<() => void> {
  throw new Error('The back button is not available on this host');
}

const appPlugin: AppPlugin = {
  onBackButton,
  exit: (code) => invoke<void>('plugin:app|exit', { code }),
};

/** The plugin's binding, asked for only where it is needed; this host has it at hand. */
export async function loadAppPlugin(): Promise<AppPlugin> {
  return appPlugin;
}
