import { useCallback, useEffect, useState } from 'react';
import { fetchAccountProfile, type AccountProfile } from './accountProfile';

export interface AccountProfileState {
  profile: AccountProfile | null;
  failed: boolean;
  /** Loads the profile again, from nothing. */
  reload(): void;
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
    if (!origin || !token || !userId) return;
    let current = true;
    const run = () => {
      load(origin, token, userId).then(
        (loaded) => {
          if (!current) return;
          setProfile(loaded);
          setFailed(false);
        },
        () => {
          if (current) setFailed(true);
        },
      );
    };
    run();
    window.addEventListener('focus', run);
    return () => {
      current = false;
      window.removeEventListener('focus', run);
    };
  }, [origin, token, userId, settingsOpen, reloads, load]);

  const reload = useCallback(() => setReloads((count) => count + 1), []);
  return { profile, failed, reload };
}
