// Values that differ between a release, a developer build and the tests. They are
// compiled in from VITE_TERVALON_* variables at build time (the environment, or an
// .env.production file in configuration/); every default is empty,
// so a build without them sends nothing to any service.
import { parseCrashReportConfig } from './crashReportConfig';

function setting(value: string | undefined): string {
  return (value ?? '').trim();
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
export type { CrashReportConfig } from './crashReportConfig';
