import { useId, useRef, useState, type MouseEvent } from 'react';
import { currentLanguage, translate, useLanguage } from '../../l10n';
import { LineIcon } from '../../account/accountIcons';
import { isNativeHost } from '../../host/platform';
import { usePopoverDismiss } from '../popover';
import { communityChatUrl, serviceOrigin } from './serviceConfig';
import { openUrl } from './opener';
import './helpMenu.css';

interface HelpEntry {
  id: string;
  labelKey: string;
  href: () => string;
  paths: readonly string[];
}

const helpEntries: readonly HelpEntry[] = [
  {
    id: 'tutorials',
    labelKey: 'help.tutorial',
    href: () => `${serviceOrigin}/${currentLanguage()}/help`,
    paths: ['M3 5h7l2 2 2-2h7v14h-7l-2 2-2-2H3Z', 'M12 7v14'],
  },
  {
    id: 'community',
    labelKey: 'help.discord',
    href: () => communityChatUrl,
    paths: ['M4 4h16v12H9l-5 4Z', 'M8 9h8M8 12h5'],
  },
];

export function HelpMenu() {
  useLanguage();
  const [open, setOpen] = useState(false);
  const [failed, setFailed] = useState(false);
  const anchorRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const popoverRef = useRef<HTMLDivElement>(null);
  const popoverId = useId();

  const close = (returnFocus: boolean) => {
    setOpen(false);
    if (returnFocus) buttonRef.current?.focus();
  };
  const dismiss = usePopoverDismiss(open, anchorRef, popoverRef, 'a', () => close(false), () => close(true));

  const choose = (event: MouseEvent<HTMLAnchorElement>, href: string) => {
    if (!isNativeHost()) {
      setOpen(false);
      return;
    }
    event.preventDefault();
    openUrl(href).then(
      () => close(true),
      () => setFailed(true),
    );
  };

  return (
    <div
      ref={anchorRef}
      className="help-menu-anchor"
      onKeyDown={dismiss.onKeyDown}
      onBlur={dismiss.onBlur}
    >
      <button
        ref={buttonRef}
        type="button"
        className="sidebar-help-button"
        aria-label={translate('help.title')}
        title={translate('help.title')}
        aria-haspopup="dialog"
        aria-expanded={open}
        aria-controls={open ? popoverId : undefined}
        onClick={() => {
          setFailed(false);
          setOpen((was) => !was);
        }}
      >
        ?
      </button>
      {open && (
        <div ref={popoverRef} id={popoverId} className="help-popover" role="dialog" aria-label={translate('help.title')}>
          <h2>{translate('help.title')}</h2>
          {helpEntries.map((entry) => {
            const href = entry.href();
            return (
              <a
                key={entry.id}
                href={href}
                target="_blank"
                rel="noopener noreferrer"
                onClick={(event) => choose(event, href)}
              >
                <LineIcon paths={entry.paths} size={20} strokeWidth={1.6} />
                {translate(entry.labelKey)}
              </a>
            );
          })}
          {failed && <p role="alert">{translate('help.openFailed')}</p>}
        </div>
      )}
    </div>
  );
}
