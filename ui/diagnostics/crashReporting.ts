// Crash reporting's SDK is a chunk of its own, loaded after the library's
// first frame: the start needs none of it. What fails before it is loaded is
// kept here and handed to it once it is; from then on the SDK reports at once
// (its own handlers catch what the page does not).
import type { ErrorInfo } from 'react';
import type { SignInStageDetail } from './crashReports';

export type CrashReports = Pick<
  typeof import('./crashReports'),
  'initCrashReports' | 'reportUncaught' | 'crashReportErrorHandler' | 'reportGoogleSignInStage'
>;

type Report = (reports: CrashReports) => void;

// A page that fails in a loop before the SDK arrives sends its first failures, not all of them.
const heldAtMost = 50;

export interface CrashReporting {
  /** Holds what the page does not catch until the SDK is loaded. */
  catchEarly(target?: Window): void;
  /** Loads the SDK once (again after a failed load) and hands it what was held. */
  load(): Promise<void>;
  crashReportErrorHandler(error: unknown, errorInfo: ErrorInfo): void;
  reportGoogleSignInStage(...args: Parameters<CrashReports['reportGoogleSignInStage']>): void;
}

export function createCrashReporting(loadSdk: () => Promise<CrashReports>, afterFrame: (run: () => void) => void): CrashReporting {
  const held: Report[] = [];
  let sdk: CrashReports | undefined;
  let loading: Promise<void> | undefined;
  let caughtOn: Window | undefined;

  const onError = (event: ErrorEvent) => hold((reports) => reports.reportUncaught(event.error ?? event.message, 'onerror'));
  const onRejection = (event: PromiseRejectionEvent) =>
    hold((reports) => reports.reportUncaught(event.reason, 'onunhandledrejection'));

  function load(): Promise<void> {
    loading ??= loadSdk().then(
      (reports) => {
        reports.initCrashReports();
        // The SDK's handlers are in place: from here on ours would report twice.
        caughtOn?.removeEventListener('error', onError);
        caughtOn?.removeEventListener('unhandledrejection', onRejection);
        caughtOn = undefined;
        sdk = reports;
        for (const report of held.splice(0)) report(reports);
      },
      () => {
        loading = undefined;
      },
    );
    return loading;
  }

  function hold(report: Report): void {
    if (sdk) {
      report(sdk);
      return;
    }
    if (held.length < heldAtMost) held.push(report);
    // A failure before the library shows (one that keeps it from showing) still gets reported.
    afterFrame(() => void load());
  }

  return {
    catchEarly(target = window) {
      if (sdk || caughtOn) return;
      caughtOn = target;
      target.addEventListener('error', onError);
      target.addEventListener('unhandledrejection', onRejection);
    },
    load,
    crashReportErrorHandler(error, errorInfo) {
      hold((reports) => reports.crashReportErrorHandler(error, errorInfo));
    },
    reportGoogleSignInStage(...args) {
      hold((reports) => reports.reportGoogleSignInStage(...args));
    },
  };
}

function nextFrame(run: () => void): void {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(run, 0));
  else setTimeout(run, 0);
}

export const crashReporting = createCrashReporting(() => import('./crashReports'), nextFrame);

export const crashReportErrorHandler = crashReporting.crashReportErrorHandler;

export function reportGoogleSignInStage(stage: string, failed = false, httpStatus?: number, detail?: SignInStageDetail): void {
  crashReporting.reportGoogleSignInStage(stage, failed, httpStatus, detail);
}
