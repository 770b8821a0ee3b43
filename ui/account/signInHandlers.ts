// The sign-in screen's handlers, e-mail and provider, made together: the App
// loads them as a chunk of their own, since its first frame needs none.
import { createEmailHandlers, type EmailHandlers } from './emailHandlers';
import { createProviderHandlers, type ProviderHandlers } from './providerHandlers';
import type { SignInForm } from './signInForm';
import type { SignInHost } from './signInHost';

export type SignInHandlers = EmailHandlers & ProviderHandlers;

export function createSignInHandlers(host: SignInHost, form: SignInForm): SignInHandlers {
  return { ...createEmailHandlers(host, form), ...createProviderHandlers(host, form) };
}
