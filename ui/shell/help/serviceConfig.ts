// Service addresses of the interface, fixed when the interface is built. An
// empty service origin means there is no service: the app runs fully local.
import { buildSettings } from '../../config/buildSettings';

export const serviceOrigin: string = buildSettings.serviceOrigin;
export const communityChatUrl: string = buildSettings.communityChatUrl;
export const privacyPolicyUrl = '';
export const termsOfServiceUrl = '';
