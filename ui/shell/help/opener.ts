import { invoke } from '../../host/ipc';

/** Shows an outside page in the system browser through the host's URL opener. */
export function openUrl(url: string): Promise<void> {
  return invoke<void>('plugin:opener|open_url', { url });
}
