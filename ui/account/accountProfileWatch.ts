import { fetchAccountProfile, type AccountProfile } from './accountProfile';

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
