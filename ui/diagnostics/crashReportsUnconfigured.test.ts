import * as Sentry from '@sentry/react';
import { afterAll, describe, expect, it, vi } from 'vitest';
import { buildSettings } from '../config/buildSettings';
import { initCrashReports } from './crashReports';

afterAll(() => Sentry.close(100));

describe('crash reports of a build without a DSN', () => {
  it('sends nothing anywhere', async () => {
    expect(buildSettings.crashReportConfig.projects['tervalon-webview'] ?? '').toBe('');
    const fetchSpy = vi.spyOn(globalThis, 'fetch');
    const beaconSpy = vi.fn(() => true);
    Object.defineProperty(navigator, 'sendBeacon', { value: beaconSpy, configurable: true });
    initCrashReports();
    Sentry.captureException(new Error('would have been reported'));
    Sentry.captureMessage('and this too');
    await Sentry.flush(500);
    expect(fetchSpy).not.toHaveBeenCalled();
    expect(beaconSpy).not.toHaveBeenCalled();
  });
});
