// Service addresses of the interface, fixed when the interface is built. An
// empty service origin means there is no service: the app runs fully local.
import { buildSettings } from '../../config/buildSettings';

export const serviceOrigin: string = buildSettings.serviceOrigin;
// The community chat invite link is a build setting too; empty unless the build sets it.
export const communityChatUrl: string = String(import.meta.env.VITE_TERVALON_COMMUNITY_CHAT_URL ?? '').trim();
export const privacyPolicyUrl = '';
export const termsOfServiceUrl = '';
