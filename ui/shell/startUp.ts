// Everything the page needs before any screen module is evaluated, in start-up order.
import './startMark';
import { startLanguage } from '../l10n';
import { analytics, initAnalytics } from '../diagnostics/analytics';
import { initCrashReports } from '../diagnostics/crashReports';
import { installPromiseWithResolvers } from './promiseResolvers';
import { applyServiceWorkerPolicy } from './serviceWorkerPolicy';
import { applyPlatformClasses } from './platformClasses';

startLanguage();
initAnalytics(analytics);
installPromiseWithResolvers();
initCrashReports();
applyServiceWorkerPolicy();
applyPlatformClasses();
