// The script binding of the host's updater: the three updater commands and the
// release of their resource ids. Loaded on the first check only.
import { invoke, listen } from '../../host/ipc';
import type { DownloadEvent, UpdateHandle } from './updateTypes';

/** What `plugin:updater|check` answers for an offered update. */
export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: Record<string, unknown>;
}

const downloadTimeoutMs = 300000;
let channelCount = 0;

function release(rid: number): Promise<unknown> {
  return invoke('plugin:resources|close', { rid });
}

class HostUpdate implements UpdateHandle {
  readonly version: string;
  readonly body: string | null;
  private readonly rid: number;
  private bytesRid: number | null = null;

  constructor(metadata: UpdateMetadata) {
    this.rid = metadata.rid;
    this.version = metadata.version;
    this.body = metadata.body;
  }

  async download(onEvent: (event: DownloadEvent) => void): Promise<void> {
    const channel = `updater-download-${++channelCount}`;
    const stopListening = listen<DownloadEvent>(channel, onEvent);
    try {
      this.bytesRid = await invoke<number>('plugin:updater|download', {
        onEvent: channel,
        rid: this.rid,
        timeout: downloadTimeoutMs,
      });
    } finally {
      stopListening();
    }
  }

  async install(): Promise<void> {
    if (this.bytesRid === null) throw new Error('No downloaded update to install');
    await invoke('plugin:updater|install', {
      updateRid: this.rid,
      bytesRid: this.bytesRid,
      restartAfterInstall: true,
    });
  }

  async close(): Promise<void> {
    const bytesRid = this.bytesRid;
    this.bytesRid = null;
    if (bytesRid !== null) await release(bytesRid);
    await release(this.rid);
  }
}

export async function checkForUpdate(timeout: number): Promise<UpdateHandle | null> {
  const metadata = await invoke<UpdateMetadata | null>('plugin:updater|check', { timeout });
  return metadata ? new HostUpdate(metadata) : null;
}
