// The client-id tables of a build that names its Google clients, for tests of
// the sign-in paths past the configuration check (a test build names none).
export const googleClientIds = { serverClientId: '123456789012-server.apps.googleusercontent.com' };
export const windowsGoogleClientIds = { clientId: '123456789012-desktop.apps.googleusercontent.com' };
export const appleGoogleClientIds = { serverClientId: googleClientIds.serverClientId };
