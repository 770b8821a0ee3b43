import { useEffect, useLayoutEffect, useRef } from 'react';
import { useLatest } from '../../core/useLatest';
import { ModalFrame } from '../../dialogs/ModalFrame';
import { translate } from '../../l10n';
import { appUpdater } from './appUpdater';
import type { UpdaterState } from './updateTypes';
import './updates.css';
import '../../dialogs/buttons.css';

const mebibyte = 1048576;

function megabytes(bytes: number): string {
  return `${(bytes / mebibyte).toFixed(1)} MB`;
}

function enabledButtons(dialog: HTMLElement): HTMLButtonElement[] {
  return [...dialog.querySelectorAll('button')].filter((button) => !button.disabled);
}

export function UpdateDialog({ state, onClose }: { state: UpdaterState; onClose: () => void }) {
  const dialogRef = useRef<HTMLElement>(null);
  const installing = state.status === 'installing';
  const installingRef = useLatest(installing);

  // Focus goes to the close button on opening and back where it was on closing.
  useLayoutEffect(() => {
    const previousFocus = document.activeElement;
    dialogRef.current?.querySelector('button')?.focus();
    return () => {
      if (previousFocus instanceof HTMLElement && previousFocus.isConnected) previousFocus.focus();
    };
  }, []);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const dialog = dialogRef.current;
      if (!dialog) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        if (!installingRef.current) onClose();
        return;
      }
      if (event.key !== 'Tab') return;
      // Tab and Shift+Tab go round the dialog's enabled buttons only.
      event.preventDefault();
      const buttons = enabledButtons(dialog);
      if (buttons.length === 0) return;
      const index = buttons.indexOf(document.activeElement as HTMLButtonElement);
      const step = event.shiftKey ? -1 : 1;
      buttons[(index + step + buttons.length) % buttons.length]?.focus();
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, [onClose]);

  const total = state.total;
  const statusText = translate(`updates.${state.status}`) + (state.version ? ` · ${state.version}` : '');

  return (
    // No press outside closes it: an update being installed must not lose its dialog.
    <ModalFrame element="section" className="windows-update-dialog" labelledBy="windows-update-title" boxRef={dialogRef}>
      <div className="dialog-header">
        <h2 id="windows-update-title">{translate('updates.title')}</h2>
        <button
          type="button"
          className="icon-button"
          aria-label={translate('app.3fd47edce45b')}
          disabled={installing}
          onClick={onClose}
        >
          ×
        </button>
      </div>
      <p role="status">{statusText}</p>
      {state.notes && <p className="windows-update-notes">{state.notes}</p>}
      {state.status === 'downloading' && (
        <>
          {total ? <progress max={total} value={Math.min(state.downloaded, total)} /> : <progress />}
          <p>
            {megabytes(state.downloaded)}
            {total !== undefined && ` / ${megabytes(total)}`}
          </p>
        </>
      )}
      {state.status === 'ready' && (
        <>
          <p>{translate('updates.restartNotice')}</p>
          <button type="button" className="primary-button" onClick={() => void appUpdater.install()}>
            {translate('updates.install')}
          </button>
        </>
      )}
      {state.status === 'available' && (
        <button type="button" className="primary-button" onClick={() => void appUpdater.download()}>
          {translate('updates.download')}
        </button>
      )}
      {(state.status === 'latest' || state.status === 'error' || state.status === 'idle') && (
        <button type="button" className="primary-button" onClick={() => void appUpdater.check()}>
          {translate(state.status === 'error' ? 'account.retry' : 'updates.check')}
        </button>
      )}
    </ModalFrame>
  );
}
