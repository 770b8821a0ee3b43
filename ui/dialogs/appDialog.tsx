import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
import { createRoot } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { translate, useLanguage } from '../l10n';
import { ModalFrame } from './ModalFrame';
import './buttons.css';

export interface AppDialogOptions {
  message: string;
  /** Its presence makes the dialog a prompt whose field starts with this text. */
  initial?: string;
  secret?: boolean;
  signal?: AbortSignal;
}

/** The typed text of a prompt, "confirmed" for a confirmation, null after Cancel, Escape or an abort. */
export type AppDialogResult = string | null;

export const CONFIRMED = 'confirmed';

// Questions are asked one at a time; a failed step never blocks the ones behind it.
let dialogQueue: Promise<unknown> = Promise.resolve();

export function showAppDialog(options: AppDialogOptions): Promise<AppDialogResult> {
  const step = dialogQueue.then(() => runDialog(options));
  dialogQueue = step.catch(() => undefined);
  return step;
}

export function promptText(message: string, initial: string): Promise<string | null> {
  return showAppDialog({ message, initial });
}

export async function confirmAction(message: string): Promise<boolean> {
  return (await showAppDialog({ message })) === CONFIRMED;
}

export function promptPassword(message: string, signal?: AbortSignal): Promise<string | null> {
  return showAppDialog({ message, initial: '', secret: true, ...(signal ? { signal } : {}) });
}

export function confirmReplaceLibrary(): Promise<boolean> {
  return confirmAction(translate('app.608e9b4ec888'));
}

function runDialog(options: AppDialogOptions): Promise<AppDialogResult> {
  const { signal } = options;
  if (signal?.aborted) return Promise.resolve(null);
  return new Promise<AppDialogResult>((resolve) => {
    const previousFocus = document.activeElement;
    const container = document.createElement('div');
    document.body.appendChild(container);
    const root = createRoot(container);
    let finished = false;

    const onAbort = () => finish(null);
    const finish = (result: AppDialogResult) => {
      if (finished) return;
      finished = true;
      signal?.removeEventListener('abort', onAbort);
      // Let the event that answered the dialog finish before its tree goes away.
      queueMicrotask(() => {
        root.unmount();
        container.remove();
        if (previousFocus instanceof HTMLElement && previousFocus.isConnected) previousFocus.focus();
        resolve(result);
      });
    };

    signal?.addEventListener('abort', onAbort, { once: true });
    flushSync(() => root.render(<AppDialog options={options} onFinish={finish} />));
  });
}

const focusableSelector = 'input, textarea, button';

function AppDialog({ options, onFinish }: { options: AppDialogOptions; onFinish: (result: AppDialogResult) => void }) {
  useLanguage();
  const isPrompt = options.initial !== undefined;
  const [value, setValue] = useState(options.initial ?? '');
  const boxRef = useRef<HTMLElement>(null);

  useEffect(() => {
    const first = boxRef.current?.querySelector<HTMLElement>(focusableSelector);
    first?.focus();
    if (first instanceof HTMLInputElement) first.select();
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      onFinish(null);
      return;
    }
    if (event.key !== 'Tab') return;
    event.preventDefault();
    const controls = Array.from(boxRef.current?.querySelectorAll<HTMLElement>(focusableSelector) ?? []);
    if (controls.length === 0) return;
    const index = controls.indexOf(document.activeElement as HTMLElement);
    const step = event.shiftKey ? -1 : 1;
    const next = index === -1 ? (step === 1 ? 0 : controls.length - 1) : (index + step + controls.length) % controls.length;
    controls[next]?.focus();
  };

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    onFinish(isPrompt ? value : CONFIRMED);
  };

  return (
    <ModalFrame backdropStyle={{ zIndex: 10000 }} labelledBy="app-dialog-title" onKeyDown={onKeyDown} boxRef={boxRef}>
      <h2 id="app-dialog-title">{isPrompt ? options.message : translate('app.f8347f9a9dcc')}</h2>
      {!isPrompt && <p>{options.message}</p>}
      <form onSubmit={onSubmit}>
        {isPrompt && (
          <input
            className="app-dialog-field"
            type={options.secret ? 'password' : 'text'}
            autoComplete={options.secret ? 'current-password' : undefined}
            aria-label={options.message}
            value={value}
            onChange={(event) => setValue(event.target.value)}
          />
        )}
        <div className="dialog-actions">
          <button type="button" onClick={() => onFinish(null)}>
            {translate('app.2cd0f3be8738')}
          </button>
          <button type="submit" className="primary-button">
            {translate(isPrompt ? 'app.a3030bf8f16d' : 'app.36f33adaf094')}
          </button>
        </div>
      </form>
    </ModalFrame>
  );
}
