import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useLanguage } from '../../l10n';
import { isNativeDesktop } from '../../host/platform';
import { UpdateDialog } from './UpdateDialog';
import { UpdateDialogOpener, useUpdaterState } from './updateContext';
import { appUpdater } from './appUpdater';
import type { UpdaterStatus } from './updateTypes';

// Set once the start-up check has begun; a second mount of the provider does not check again.
let startupCheckStarted = false;

// Opening the dialog checks only when there is nothing found or running.
const statusesWithoutCheck: readonly UpdaterStatus[] = ['available', 'ready', 'checking', 'downloading', 'installing'];

export function UpdateProvider({ children }: { children: ReactNode }) {
  const state = useUpdaterState();
  useLanguage();
  const desktopHost = isNativeDesktop();
  const [dialogOpen, setDialogOpen] = useState(false);

  useEffect(() => {
    if (!desktopHost || startupCheckStarted) return;
    startupCheckStarted = true;
    void appUpdater.check();
  }, [desktopHost]);

  const openDialog = useCallback(() => {
    setDialogOpen(true);
    if (!statusesWithoutCheck.includes(appUpdater.snapshot().status)) void appUpdater.check();
  }, []);

  if (!desktopHost) return <>{children}</>;
  return (
    <UpdateDialogOpener.Provider value={openDialog}>
      {children}
      {dialogOpen && <UpdateDialog state={state} onClose={() => setDialogOpen(false)} />}
    </UpdateDialogOpener.Provider>
  );
}
