export const consentStorageKey = 'tervalon-app-analytics-consent-v1';
export const consentLifetimeMs = 15552e6; // 180 days

export interface AnalyticsConsentRecord {
  accepted: boolean;
  expires: number;
}

// A record counts only while it parses, has not expired and holds a real boolean.
export function readConsent(storage: Storage | undefined, now: number): boolean | null {
  try {
    const text = storage?.getItem(consentStorageKey);
    if (typeof text !== 'string') return null;
    const record: unknown = JSON.parse(text);
    if (typeof record !== 'object' || record === null) return null;
    const { accepted, expires } = record as Partial<Record<keyof AnalyticsConsentRecord, unknown>>;
    if (typeof accepted !== 'boolean' || typeof expires !== 'number' || !(expires > now)) return null;
    return accepted;
  } catch {
    return null;
  }
}

export function storeConsent(storage: Storage | undefined, accepted: boolean, now: number): void {
  const record: AnalyticsConsentRecord = { accepted, expires: now + consentLifetimeMs };
  try {
    storage?.setItem(consentStorageKey, JSON.stringify(record));
  } catch {
    // The choice still holds for this page.
  }
}
