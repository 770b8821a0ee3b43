// The update flow's shapes, shared by the state machine and the host's binding.

export type UpdaterStatus =
  | 'idle'
  | 'checking'
  | 'available'
  | 'latest'
  | 'downloading'
  | 'ready'
  | 'installing'
  | 'error';

export interface UpdaterState {
  readonly status: UpdaterStatus;
  readonly downloaded: number;
  readonly total?: number;
  readonly version?: string;
  readonly notes?: string;
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/** What the host returned for an offered update; after a download it also owns the package. */
export interface UpdateHandle {
  readonly version: string;
  readonly body: string | null;
  download(onEvent: (event: DownloadEvent) => void): Promise<void>;
  install(): Promise<void>;
  /** Releases the downloaded package (if any), then the update itself. */
  close(): Promise<void>;
}

export type UpdateCheck = () => Promise<UpdateHandle | null>;
export type PreInstallHook = () => Promise<void>;

export interface Updater {
  snapshot(): UpdaterState;
  subscribe(listener: () => void): () => void;
  check(): Promise<void>;
  download(): Promise<void>;
  install(): Promise<void>;
}
