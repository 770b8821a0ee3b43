// The sign-in screen: sign-in, sign-up, password recovery and a browser
// device sign-in in progress. Every value comes from the App and every action
// goes back to it.
import { useState, type ReactElement } from 'react';
import { LanguageSwitcher, translate, useLanguage } from '../l10n';
import { ConnectionPanel } from './ConnectionPanel';
import { ProviderRow } from './ProviderRow';
import { SignInFields } from './SignInFields';
import { SignInStory } from './SignInStory';
import { availableProviders, type Provider } from './signInProviders';
import type { SignInScreenProps } from './signInScreenProps';
import './signInScreen.css';

export type { SignInScreenProps };

function heading(props: SignInScreenProps): [title: string, intro: string] {
  if (!props.ready) return [translate('app.aad690306177'), translate('app.043bd055d879')];
  if (props.connection?.provider === 'google') return [translate('auth.googleTitle'), translate('auth.googleBrowser')];
  if (props.connection) return [translate('app.d020bb0c8d1c'), translate('app.11ed6b6290f0')];
  if (props.resetting) return [translate('web.5a5fc919d36d'), translate('web.3d6b25dc9ba4')];
  if (props.recovering) return [translate('recovery.title'), translate('recovery.intro')];
  if (props.mode === 'signup') return [translate('web.9371b134527b'), translate('web.fdc7de0f9068')];
  return [translate('web.dfdbca16342f'), translate('web.76284fdbe5f2')];
}

export function SignInScreen(props: SignInScreenProps): ReactElement {
  useLanguage();
  const [googleChosen, setGoogleChosen] = useState(false);
  const { ready, mode, busy, notice, recovering, connection } = props;
  const [title, intro] = heading(props);
  const signup = mode === 'signup' && !recovering;
  const offered = availableProviders();

  const onProvider = (provider: Provider) => {
    if (provider === 'google') setGoogleChosen(true);
    props.onProvider(provider);
  };

  const loginNotice = !recovering && mode === 'login';
  const errorStyle = loginNotice && props.noticeError;
  const noticeLine = notice ? (
    <p
      className={errorStyle ? 'auth-notice auth-login-notice' : 'auth-notice'}
      role={errorStyle ? 'alert' : 'status'}
    >
      {notice}
    </p>
  ) : null;

  const form = (
    <>
      <SignInFields {...props} noticeLine={noticeLine} />
      {props.onContinueLocal && (
        <div className="auth-local-access">
          <button type="button" className="auth-secondary" disabled={busy} onClick={props.onContinueLocal}>
            {translate('guest.continueLocal')}
          </button>
        </div>
      )}
      {recovering && (
        <button type="button" className="link-button auth-back" disabled={busy} onClick={props.onRecoveryBack}>
          {translate('app.747b0f9082e6')}
        </button>
      )}
      {!recovering && (offered.google || offered.apple) && (
        <>
          <ProviderRow offered={offered} busy={busy} googleChosen={googleChosen} onProvider={onProvider} />
          {googleChosen && notice && (
            <p className="auth-notice auth-provider-notice" role="alert">
              {notice}
            </p>
          )}
        </>
      )}
      {props.verificationRequired && mode === 'login' && !recovering && (
        <button type="button" className="link-button auth-resend" disabled={busy} onClick={props.onResend}>
          {translate('web.900852de7cb8')}
        </button>
      )}
      {!recovering && (
        <p className="auth-switch">
          {translate(mode === 'login' ? 'web.c9058a7e979c' : 'web.04a38dd010ed')}
          <button type="button" className="link-button" disabled={busy} onClick={props.onMode}>
            {translate(mode === 'login' ? 'web.86033f75a4c0' : 'web.c189840cf7e2')}
          </button>
        </p>
      )}
      <div className="auth-legal">{props.legal}</div>
    </>
  );

  return (
    <main className={signup ? 'auth-entry auth-signup' : 'auth-entry'}>
      <header className="auth-header">
        <div className="auth-brand">
          {props.brand}
          <span>Tervalon</span>
        </div>
        <LanguageSwitcher />
      </header>
      <div className="auth-columns">
        <SignInStory />
        <section className="auth-form-column" aria-label={translate('app.ae741506769a')}>
          <div className="auth-form-box">
            <p className="auth-overline">{translate('web.9292394ad282')}</p>
            <h1 className="auth-title">{title}</h1>
            <p className="auth-intro">{intro}</p>
            {ready && connection && (
              <>
                <ConnectionPanel
                  connection={connection}
                  onOpenConnection={props.onOpenConnection}
                  onCancel={props.onCancel}
                />
                {notice && (
                  <p className="auth-notice" role="status">
                    {notice}
                  </p>
                )}
              </>
            )}
            {ready && !connection && form}
          </div>
        </section>
      </div>
    </main>
  );
}
