// The OAuth client ids of the Google projects, by the platform that reads them.
// Their values are build settings; only the entries below are read here.
import { buildSettings } from '../config/buildSettings';

export const googleClientIds = {
  serverClientId: buildSettings.googleServerClientId,
} as const;

/** The desktop client of the host's own sign-in, the same one the host names. */
export const windowsGoogleClientIds = {
  clientId: buildSettings.googleDesktopClientId,
} as const;

export const appleGoogleClientIds = {
  serverClientId: buildSettings.googleServerClientId,
} as const;
