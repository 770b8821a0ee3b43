// The form of the sign-in screen: which fields each step shows, with the
// browser's own constraint checks.
import { useId, type ReactElement, type ReactNode } from 'react';
import { translate } from '../l10n';
import type { SignInScreenProps } from './signInScreenProps';
import { useCodeCountdown } from './useCodeCountdown';

type FieldsProps = SignInScreenProps & { noticeLine: ReactNode };

export function SignInFields(props: FieldsProps): ReactElement {
  const { mode, busy, recovering, resetting } = props;
  const ids = { email: useId(), password: useId(), confirm: useId(), code: useId(), hint: useId() };
  const seconds = useCodeCountdown(props.codeRetryAt);
  const signup = mode === 'signup' && !recovering;
  const login = mode === 'login' && !recovering;
  const showEmail = !resetting;
  const showPassword = !recovering || resetting;
  const showConfirm = signup || resetting;
  const showCode = signup || (recovering && !resetting);
  const newPassword = signup || resetting;

  let submit = translate('web.c189840cf7e2');
  if (resetting) submit = translate('web.e86cf7b88cde');
  else if (recovering) submit = translate('recovery.verify');
  else if (signup) submit = translate('web.798ca2ce18bf');
  const sendText = seconds > 0 ? translate('registration.resendIn', { seconds: String(seconds) }) : translate('registration.sendCode');

  return (
    <form className="auth-form" onSubmit={props.onSubmit}>
      <fieldset disabled={busy}>
        {showEmail && (
          <div className="auth-field">
            <label htmlFor={ids.email}>{translate('web.f2488fd4ef4a')}</label>
            <input
              id={ids.email}
              className="auth-email"
              type="email"
              required
              autoComplete="email"
              dir="ltr"
              placeholder={translate('app.53e6cdc30765')}
              value={props.email}
              onChange={(event) => props.onEmail(event.target.value)}
            />
          </div>
        )}
        {showPassword && (
          <div className="auth-field">
            <div className="auth-label-row">
              <label htmlFor={ids.password}>{translate(resetting ? 'web.3dd9df4441fb' : 'web.e7cf3ef4f17c')}</label>
              {login && (
                <button
                  type="button"
                  id="forgot-password"
                  className="link-button"
                  aria-label={translate('web.30c1d8d3e912')}
                  onClick={props.onRecover}
                >
                  {translate('web.30c1d8d3e912')}
                </button>
              )}
            </div>
            <input
              id={ids.password}
              type="password"
              required
              minLength={8}
              maxLength={256}
              autoComplete={newPassword ? 'new-password' : 'current-password'}
              placeholder={translate('web.c06bf9670174')}
              value={props.password}
              onChange={(event) => props.onPassword(event.target.value)}
            />
            {signup && <p className="auth-hint">{translate('web.3d6b25dc9ba4')}</p>}
          </div>
        )}
        {showConfirm && (
          <div className="auth-field">
            <label htmlFor={ids.confirm}>{translate('auth.confirmPassword')}</label>
            <input
              id={ids.confirm}
              type="password"
              required
              minLength={8}
              maxLength={256}
              autoComplete="new-password"
              value={props.passwordConfirm}
              onChange={(event) => props.onPasswordConfirm(event.target.value)}
            />
          </div>
        )}
        {showCode && (
          <div className="auth-field">
            <label htmlFor={ids.code}>{translate('registration.code')}</label>
            <div className="auth-code-row">
              <input
                id={ids.code}
                className="auth-code"
                required
                pattern="[0-9]{6}"
                maxLength={6}
                inputMode="numeric"
                autoComplete="one-time-code"
                aria-label={translate('registration.code')}
                aria-describedby={ids.hint}
                value={props.code}
                onChange={(event) => props.onCode(event.target.value)}
              />
              <button
                type="button"
                className="auth-send-code"
                aria-label={sendText}
                disabled={busy || seconds > 0}
                onClick={props.onSendCode}
              >
                {sendText}
              </button>
            </div>
            <p className="auth-hint" id={ids.hint}>
              {translate('registration.codeHint')}
            </p>
          </div>
        )}
      </fieldset>
      {props.noticeLine}
      <button type="submit" className="auth-submit" disabled={busy}>
        {busy ? translate('app.7281e973958f') : submit}
      </button>
    </form>
  );
}
