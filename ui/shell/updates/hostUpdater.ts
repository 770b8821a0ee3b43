// The script binding of the host's updater: the three updater commands and the
// release of their resource ids. Loaded on the first check only.
import { invokeHost } from '../hostCommand';
import { ipcBridgeProperty } from '../platform';
import type { DownloadEvent, UpdateHandle } from './updater';

/** What `plugin:updater|check` answers for an offered update. */
export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: Record<string, unknown>;
}

interface EventBridge {
  listen(channel: string, handler: (payload: unknown) => void): () => void;
}

const downloadTimeoutMs = 300000;
let channelCount = 0;

function listenToHost(channel: string, handler: (payload: unknown) => void): () => void {
  const bridge = (window as unknown as Record<string, EventBridge | undefined>)[ipcBridgeProperty];
  if (!bridge) throw new Error('The update download needs the host');
  return bridge.listen(channel, handler);
}

function release(rid: number): Promise<unknown> {
  return invokeHost('plugin:resources|close', { rid });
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
    const stopListening = listenToHost(channel, (payload) => onEvent(payload as DownloadEvent));
    try {
      this.bytesRid = await invokeHost<number>('plugin:updater|download', {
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
    await invokeHost('plugin:updater|install', {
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
  const metadata = await invokeHost<UpdateMetadata | null>('plugin:updater|check', { timeout });
  return metadata ? new HostUpdate(metadata) : null;
}
