export { appUpdater, createUpdater, setPreInstallHook } from './updater';
export type { DownloadEvent, PreInstallHook, UpdateCheck, UpdateHandle, Updater, UpdaterState, UpdaterStatus } from './updater';
export { UpdateProvider } from './UpdateProvider';
export { UpdateMenuEntry } from './UpdateMenuEntry';
