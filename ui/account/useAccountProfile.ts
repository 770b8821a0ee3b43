import { useCallback, useEffect, useState } from 'react';
import { fetchAccountProfile, type AccountProfile } from './accountProfile';

export interface AccountProfileState {
  profile: AccountProfile | null;
  failed: boolean;
  /** Loads the profile again, from nothing. */
  reload(): void;
}

export interface ProfileReport {
  loaded(profile: AccountProfile): void;
  failed(): void;
}

/**
 * Loads the signed-in account's profile now and whenever the window regains
 * focus; signed out, it loads nothing. The returned function stops it and
 * drops the answers still on their way.
 */
export function watchAccountProfile(
  origin: string,
  token: string | null,
  userId: string | null,
  report: ProfileReport,
  load: typeof fetchAccountProfile = fetchAccountProfile,
): () => void {
  if (!origin || !token || !userId) return () => {};
  let current = true;
  const run = () => {
    load(origin, token, userId).then(
      (loaded) => {
        if (current) report.loaded(loaded);
      },
      () => {
        if (current) report.failed();
      },
    );
  };
  run();
  window.addEventListener('focus', run);
  return () => {
    current = false;
    window.removeEventListener('focus', run);
  };
}

/**
 * The signed-in account's profile, loaded again whenever the session changes,
 * the settings dialog opens or closes, the reader asks, or the window regains
 * focus. A load overtaken by the next one is dropped.
 */
export function useAccountProfile(
  origin: string,
  token: string | null,
  userId: string | null,
  settingsOpen: boolean,
  load: typeof fetchAccountProfile = fetchAccountProfile,
): AccountProfileState {
  const [profile, setProfile] = useState<AccountProfile | null>(null);
  const [failed, setFailed] = useState(false);
  const [reloads, setReloads] = useState(0);

  useEffect(() => {
    setProfile(null);
    setFailed(false);
    return watchAccountProfile(
      origin,
      token,
      userId,
      {
        loaded(loaded) {
          setProfile(loaded);
          setFailed(false);
        },
        failed: () => setFailed(true),
      },
      load,
    );
  }, [origin, token, userId, settingsOpen, reloads, load]);

  const reload = useCallback(() => setReloads((count) => count + 1), []);
  return { profile, failed, reload };
}
