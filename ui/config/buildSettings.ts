// Values that differ between a release, a developer build and the tests. They are
// compiled in from VITE_TERVALON_* variables at build time (the environment, or an
// .env.production file in configuration/); every default is empty,
// so a build without them sends nothing to any service.

export interface CrashReportConfig {
  organization: string;
  projects: Readonly<Record<string, string>>;
}

function setting(value: string | undefined): string {
  return (value ?? '').trim();
}

function parseCrashReportConfig(text: string): CrashReportConfig {
  const empty: CrashReportConfig = { organization: '', projects: {} };
  if (text === '') return empty;
  try {
    const parsed: unknown = JSON.parse(text);
    if (typeof parsed !== 'object' || parsed === null) return empty;
    const { organization, projects } = parsed as { organization?: unknown; projects?: unknown };
    const entries =
      typeof projects === 'object' && projects !== null
        ? Object.entries(projects).filter((entry): entry is [string, string] => typeof entry[1] === 'string')
        : [];
    return {
      organization: typeof organization === 'string' ? organization : '',
      projects: Object.fromEntries(entries),
    };
  } catch {
    return empty;
  }
}

export const buildSettings = {
  crashReportConfig: parseCrashReportConfig(setting(import.meta.env.VITE_TERVALON_CRASH_REPORT_CONFIG)),
  ga4MeasurementId: setting(import.meta.env.VITE_TERVALON_GA4_ID),
  clarityProjectId: setting(import.meta.env.VITE_TERVALON_CLARITY_ID),
  serviceOrigin: setting(import.meta.env.VITE_TERVALON_SERVICE_ORIGIN),
  communityChatUrl: setting(import.meta.env.VITE_TERVALON_COMMUNITY_CHAT_URL),
  // The OAuth client ids of the Google projects: the server (web) client, and the
  // desktop client that the host's own sign-in uses.
  googleServerClientId: setting(import.meta.env.VITE_TERVALON_GOOGLE_SERVER_CLIENT_ID),
  googleDesktopClientId: setting(import.meta.env.VITE_TERVALON_GOOGLE_DESKTOP_CLIENT_ID),
} as const;

export { parseCrashReportConfig };
