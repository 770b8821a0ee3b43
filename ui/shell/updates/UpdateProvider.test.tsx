import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { StrictMode, type ReactNode } from 'react';
import { installFakeBridge, uninstallFakeBridge, type BridgeHandler, type FakeBridge } from '../../testing/fakeBridge';
import { settle } from '../../testing/settle';

const offered = { rid: 1, currentVersion: '1.1.2', version: '1.2.0', date: null, body: 'Faster page turns.\nFixed the map.', rawJson: {} };

// A download that announces `length` (or none) on the channel it was given and sends the chunks.
function downloadAnswer(host: FakeBridge, length: number | null, chunks: number[], bytesRid = 2): BridgeHandler {
  return (payload) => {
    const channel = (payload as { onEvent: string }).onEvent;
    host.emit(channel, { event: 'Started', data: { contentLength: length } });
    for (const chunk of chunks) host.emit(channel, { event: 'Progress', data: { chunkLength: chunk } });
    host.emit(channel, { event: 'Finished' });
    return bytesRid;
  };
}

// A fresh module graph per test, as a new page: the start-up flag and appUpdater live once per page.
async function loadFlow() {
  vi.resetModules();
  const { UpdateProvider } = await import('./UpdateProvider');
  const { UpdateMenuEntry } = await import('./UpdateMenuEntry');
  const { appUpdater, setPreInstallHook } = await import('./appUpdater');
  // Loaded now, so the first check does not wait on a module load.
  await import('./hostUpdater');
  const l10n = await import('../../l10n');
  l10n.setLanguage('en');
  return { UpdateProvider, UpdateMenuEntry, appUpdater, setPreInstallHook };
}

// The provider around its menu entry, after the start-up check has settled.
async function renderFlow() {
  const flow = await loadFlow();
  render(
    <flow.UpdateProvider>
      <flow.UpdateMenuEntry onOpen={() => {}} />
    </flow.UpdateProvider>,
  );
  await settle();
  return flow;
}

let host: FakeBridge;

beforeEach(() => {
  host = installFakeBridge();
});

afterEach(() => {
  cleanup();
  uninstallFakeBridge();
});

const statusLine = () => screen.getByRole('status').textContent;
// The menu entry renders before the dialog.
const entry = () => document.querySelector('button')!;

describe('update flow in the desktop host', () => {
  it('checks once at start even when mounted twice, and shows what it found without checking again', async () => {
    host.handlers['plugin:updater|check'] = () => offered;
    const { UpdateProvider, UpdateMenuEntry } = await loadFlow();
    const onOpen = vi.fn();
    const page = (children: ReactNode) => (
      <StrictMode>
        <UpdateProvider>{children}</UpdateProvider>
      </StrictMode>
    );
    render(page(<UpdateMenuEntry onOpen={onOpen} />));
    render(page(null));
    await settle();
    expect(host.commands()).toEqual(['plugin:updater|check']);
    expect(host.calls[0]!.payload).toEqual({ timeout: 15000 });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(entry().textContent).toBe('New version available');

    fireEvent.click(entry());
    await settle();
    expect(onOpen).toHaveBeenCalledTimes(1);
    expect(statusLine()).toBe('New version available · 1.2.0');
    expect(document.querySelector('.windows-update-notes')!.textContent).toBe('Faster page turns.\nFixed the map.');
    expect(host.commands()).toEqual(['plugin:updater|check']);
  });

  it('keeps a failed start-up check to itself until the dialog is opened', async () => {
    // A build without a service has no endpoint: the host refuses every check.
    host.handlers['plugin:updater|check'] = () => Promise.reject('no update endpoint is configured');
    const { appUpdater } = await renderFlow();
    expect(appUpdater.snapshot().status).toBe('error');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.queryByRole('status')).toBeNull();
    expect(document.body.textContent).toBe('Check for updates');

    fireEvent.click(entry());
    await settle();
    expect(host.commands()).toEqual(['plugin:updater|check', 'plugin:updater|check']);
    expect(statusLine()).toBe('Update failed. Check your connection and try again.');
    expect(screen.getByRole('button', { name: 'Try again' })).toBeTruthy();
  });

  it('checks again when opened after being up to date', async () => {
    host.handlers['plugin:updater|check'] = () => null;
    await renderFlow();
    expect(entry().textContent).toBe('Check for updates');
    fireEvent.click(entry());
    await settle();
    expect(host.commands()).toEqual(['plugin:updater|check', 'plugin:updater|check']);
    expect(statusLine()).toBe('You are up to date.');
    expect(within(screen.getByRole('dialog')).getByRole('button', { name: 'Check for updates' }).className).toBe('primary-button');
  });

  it('shows the download progress, with and without an announced size', async () => {
    host.handlers['plugin:updater|check'] = () => offered;
    let release: () => void = () => {};
    host.handlers['plugin:updater|download'] = (payload) => {
      const answer = downloadAnswer(host, 5242880, [1048576, 1048576]);
      return new Promise((resolve) => {
        release = () => resolve(answer(payload));
      });
    };
    const { appUpdater } = await renderFlow();
    fireEvent.click(entry());
    fireEvent.click(screen.getByRole('button', { name: 'Download update' }));
    await settle();
    expect(statusLine()).toBe('Downloading update… · 1.2.0');
    expect(host.calls[1]).toEqual({
      cmd: 'plugin:updater|download',
      payload: { onEvent: expect.stringMatching(/^updater-download-/), rid: 1, timeout: 300000 },
    });
    // Nothing to press while it runs; the entry reads as a plain check meanwhile.
    expect(screen.getAllByRole('button').map((button) => button.getAttribute('aria-label') ?? button.textContent)).toEqual([
      'Check for updates',
      'Close',
    ]);
    // Closing lets the download go on; reopening shows it without a new check.
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(entry());
    await settle();
    expect(statusLine()).toBe('Downloading update… · 1.2.0');
    expect(host.commands()).toEqual(['plugin:updater|check', 'plugin:updater|download']);

    // The events arrive before the answer: the bar follows them.
    const progressOf = () => document.querySelector('progress')!;
    act(() => {
      release();
    });
    expect(progressOf().getAttribute('max')).toBe('5242880');
    expect(progressOf().getAttribute('value')).toBe('2097152');
    expect(screen.getByText('2.0 MB / 5.0 MB')).toBeTruthy();
    await settle();
    expect(statusLine()).toBe('Update ready to install · 1.2.0');
    expect(screen.getByText(/The app will close and restart/)).toBeTruthy();

    // A new check releases the package first, then the update, and offers it again.
    host.handlers['plugin:resources|close'] = () => null;
    await act(() => appUpdater.check());
    expect(host.calls.slice(2)).toEqual([
      { cmd: 'plugin:resources|close', payload: { rid: 2 } },
      { cmd: 'plugin:resources|close', payload: { rid: 1 } },
      { cmd: 'plugin:updater|check', payload: { timeout: 15000 } },
    ]);

    // Without an announced size: an indeterminate bar and no total.
    host.handlers['plugin:updater|download'] = (payload) => {
      host.emit((payload as { onEvent: string }).onEvent, { event: 'Started', data: { contentLength: null } });
      return new Promise(() => {});
    };
    fireEvent.click(screen.getByRole('button', { name: 'Download update' }));
    await settle();
    expect(progressOf().hasAttribute('value')).toBe(false);
    expect(progressOf().hasAttribute('max')).toBe(false);
    expect(screen.getByText('0.0 MB')).toBeTruthy();
  });

  it('refuses an install through the hook, shows the one error text, and sends no install', async () => {
    host.handlers['plugin:updater|check'] = () => offered;
    host.handlers['plugin:updater|download'] = downloadAnswer(host, 10, [10]);
    host.handlers['plugin:updater|install'] = () => undefined;
    const { UpdateProvider, UpdateMenuEntry, setPreInstallHook } = await loadFlow();
    const guard = vi.fn(async () => {
      throw new Error('Finish the current operation before installing');
    });
    const stale = setPreInstallHook(async () => {});
    setPreInstallHook(guard);
    stale(); // a stale withdrawal leaves the newer hook in place
    render(
      <UpdateProvider>
        <UpdateMenuEntry onOpen={() => {}} />
      </UpdateProvider>,
    );
    await settle();
    fireEvent.click(entry());
    fireEvent.click(screen.getByRole('button', { name: 'Download update' }));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Install and restart' }));
    await settle();
    expect(guard).toHaveBeenCalledTimes(1);
    expect(host.commands()).not.toContain('plugin:updater|install');
    expect(statusLine()).toBe('Update failed. Check your connection and try again. · 1.2.0');
    expect(document.body.textContent).not.toContain('Finish the current operation');
    expect(screen.getByRole('button', { name: 'Try again' })).toBeTruthy();
  });

  it('shows every failure with the one message and no detail', async () => {
    const failing: [string, Record<string, BridgeHandler>][] = [
      ['check', { 'plugin:updater|check': () => Promise.reject('the `url` field was not set on the updater response') }],
      ['download', { 'plugin:updater|download': () => Promise.reject('the update package signature is invalid') }],
      ['install', { 'plugin:updater|install': () => Promise.reject('the update could not be installed: Permission denied') }],
    ];
    for (const [step, answers] of failing) {
      host = installFakeBridge();
      Object.assign(host.handlers, {
        'plugin:updater|check': () => offered,
        'plugin:updater|download': downloadAnswer(host, 1, [1]),
        ...answers,
      });
      await renderFlow();
      fireEvent.click(entry());
      await settle();
      for (const name of ['Download update', 'Install and restart']) {
        const button = screen.queryByRole('button', { name });
        if (button) fireEvent.click(button);
        await settle();
      }
      expect(statusLine(), step).toMatch(/^Update failed\. Check your connection and try again\./);
      expect(document.body.textContent, step).not.toMatch(/url|signature|Permission/);
      cleanup();
    }
  });

  it('keeps the dialog while installing, and moves focus inside it', async () => {
    host.handlers['plugin:updater|check'] = () => offered;
    host.handlers['plugin:updater|download'] = downloadAnswer(host, 1, [1]);
    host.handlers['plugin:updater|install'] = () => new Promise(() => {}); // the process ends instead
    await renderFlow();
    entry().focus();
    fireEvent.click(entry());
    const close = screen.getByRole('button', { name: 'Close' });
    expect(document.activeElement).toBe(close);
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(document.activeElement!.textContent).toBe('Download update');
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(document.activeElement).toBe(close);
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement!.textContent).toBe('Download update');
    // From outside the dialog the index counts as -1: Shift+Tab lands at (-1 - 1 + 2) mod 2.
    entry().focus();
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(close);
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });

    fireEvent.click(document.activeElement!);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Install and restart' }));
    await settle();
    expect(statusLine()).toBe('Installing update… · 1.2.0');
    expect(close.hasAttribute('disabled')).toBe(true);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.click(close);
    fireEvent.keyDown(document.body, { key: 'Tab' });
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(host.commands()).toEqual(['plugin:updater|check', 'plugin:updater|download', 'plugin:updater|install']);
    expect(host.calls[2]!.payload).toEqual({ updateRid: 1, bytesRid: 2, restartAfterInstall: true });
  });

  it('closes on Escape outside an install and gives the focus back', async () => {
    host.handlers['plugin:updater|check'] = () => null;
    await renderFlow();
    entry().focus();
    fireEvent.click(entry());
    fireEvent.pointerDown(document.querySelector('.modal-backdrop')!);
    fireEvent.mouseDown(document.querySelector('.modal-backdrop')!);
    fireEvent.click(document.querySelector('.modal-backdrop')!);
    expect(screen.getByRole('dialog')).toBeTruthy();
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(entry());
  });
});

describe('update flow elsewhere', () => {
  it('sends nothing and shows no entry outside the desktop host', async () => {
    uninstallFakeBridge();
    const { UpdateProvider, UpdateMenuEntry } = await loadFlow();
    render(
      <UpdateProvider>
        <p>library</p>
        <UpdateMenuEntry onOpen={() => {}} />
      </UpdateProvider>,
    );
    await settle();
    expect(screen.getByText('library')).toBeTruthy();
    expect(screen.queryByRole('button')).toBeNull();
    expect(host.calls).toEqual([]);
  });
});
