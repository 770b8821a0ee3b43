// Everything the page needs before any screen module is evaluated, in start-up order.
import { startLanguage } from '../l10n';
import { analytics, initAnalytics } from '../diagnostics/analytics';
import { initCrashReports } from '../diagnostics/crash-reports';
import { installPromiseWithResolvers } from './promise-resolvers';
import { applyServiceWorkerPolicy } from './service-worker-policy';
import { applyPlatformClasses } from './platform-classes';

startLanguage();
initAnalytics(analytics);
installPromiseWithResolvers();
initCrashReports();
applyServiceWorkerPolicy();
applyPlatformClasses();
