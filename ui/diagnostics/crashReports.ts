import * as Sentry from '@sentry/react';
import type { BrowserOptions } from '@sentry/react';
import { version } from '../package.json';
import { buildSettings } from '../config/buildSettings';
import { clientPlatform } from '../host/platform';
import { scrubCrashEvent } from './crashScrub';

export const webviewProject = 'tervalon-webview';
export const diagnosticAttribute = 'tervalon.diagnostic';

export function crashReportOptions(dsn: string): BrowserOptions {
  return {
    dsn,
    release: `tervalon@${version}`,
    environment: 'production',
    dataCollection: {
      userInfo: false,
      cookies: false,
      httpHeaders: false,
      httpBodies: [],
      urlQueryParams: false,
      databaseQueryData: false,
      frameContextLines: 0,
    },
    tracesSampleRate: 0,
    integrations: (defaults) => defaults.filter((integration) => integration.name !== 'Breadcrumbs'),
    beforeSend: scrubCrashEvent,
    beforeSendLog: (log) => (log.attributes?.[diagnosticAttribute] === true ? log : null),
    initialScope: { tags: { client_platform: clientPlatform(), layer: 'webview' } },
  };
}

// Without a configured DSN the SDK still installs its handlers but sends nothing.
export function initCrashReports(): void {
  Sentry.init(crashReportOptions(buildSettings.crashReportConfig.projects[webviewProject] ?? ''));
}

export const crashReportErrorHandler = Sentry.reactErrorHandler();

export interface SignInStageDetail {
  reason: string;
  code?: number | string;
}

export function reportGoogleSignInStage(
  stage: string,
  failed = false,
  httpStatus?: number,
  detail?: SignInStageDetail,
): void {
  try {
    const detailFields: Record<string, string> = {};
    if (detail) {
      detailFields.reason = detail.reason;
      if (detail.code !== undefined) detailFields.error_code = String(detail.code);
    }
    const hasStatus = httpStatus !== undefined && httpStatus !== 0;
    const attributes = {
      [diagnosticAttribute]: true,
      ...detailFields,
      stage,
      provider: 'google',
      client_platform: clientPlatform(),
      ...(hasStatus ? { http_status: httpStatus } : {}),
    };
    if (!failed) {
      Sentry.logger.info('Google sign-in stage', attributes);
      return;
    }
    Sentry.logger.error('Google sign-in failed', attributes);
    Sentry.captureMessage('Google sign-in failed', {
      level: 'error',
      tags: {
        diagnostic: 'true',
        ...detailFields,
        stage,
        provider: 'google',
        ...(hasStatus ? { http_status: String(httpStatus) } : {}),
      },
    });
  } catch {
    // A diagnostic record must never break the sign-in it describes.
  }
}
