// Everything the page needs before any screen module is evaluated, in start-up order.
import { startLanguage } from '../l10n';
import { analytics, initAnalytics } from '../diagnostics/analytics';
import { crashReporting } from '../diagnostics/crashReporting';
import { installPromiseWithResolvers } from './promiseResolvers';
import { applyServiceWorkerPolicy } from './serviceWorkerPolicy';
import { applyPlatformClasses } from './platformClasses';

// First: what fails from here on is reported once crash reporting has loaded.
crashReporting.catchEarly();
/** Settles once the reader's language can be shown: the first screen waits for it. */
export const languageReady = startLanguage();
initAnalytics(analytics);
installPromiseWithResolvers();
applyServiceWorkerPolicy();
applyPlatformClasses();
