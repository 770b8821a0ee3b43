import { useState, type ReactElement } from 'react';
import { isShowablePicture } from '../core/pictureSize';
import { LineIcon, personOutline } from './accountIcons';

/**
 * The page's policy lets a picture in only from its own origin or a data or
 * blob address; a data address the service names is judged as a card's
 * picture is, before any engine draws it.
 */
const isShowableAvatar = (url: string) => !/^\s*data:/i.test(url) || isShowablePicture(url.trim());

/**
 * The letter an avatar shows without a picture: the first character of the
 * name, upper-cased. An e-mail address gives none, so an account never shows
 * the first letter of its address as if it were a name.
 */
export function avatarInitial(name: string | undefined): string {
  const trimmed = (name ?? '').trim();
  if (trimmed === '' || trimmed.includes('@')) return '';
  return String.fromCodePoint(trimmed.codePointAt(0)!).toUpperCase();
}

export function AccountAvatar({ url, name }: { url?: string | undefined; name?: string | undefined }): ReactElement {
  const [shownUrl, setShownUrl] = useState(url);
  const [failed, setFailed] = useState(false);
  // A new address gets its own chance to load.
  if (shownUrl !== url) {
    setShownUrl(url);
    setFailed(false);
  }
  const initial = avatarInitial(name);
  let content: ReactElement | string;
  if (url && !failed && isShowableAvatar(url)) content = <img src={url} alt="" referrerPolicy="no-referrer" onError={() => setFailed(true)} />;
  else if (initial) content = initial;
  else content = <LineIcon paths={personOutline} size={22} />;
  return (
    <span className="account-avatar" aria-hidden="true">
      {content}
    </span>
  );
}
