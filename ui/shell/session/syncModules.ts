// Synchronisation with the service as one chunk: the client, the loop that
// drives it and the download of a book. Loaded after the library's first
// frame, or by the first sign-in that needs it (lateSync).
export { createCloudSyncClient } from '../../sync/cloudSyncClient';
export { startSyncLoop } from '../../sync/syncLoop';
export { createCloudBookDownload } from '../../sync/cloudBookDownload';
