import { isAndroid, isNativeIos, isSmallPhone } from '../host/platform';

function applySmallPhoneClass(root: HTMLElement): void {
  root.classList.toggle('small-phone', isSmallPhone());
}

// The style sheet keys its phone and platform rules on these root classes.
export function applyPlatformClasses(): void {
  const root = document.documentElement;
  if (isAndroid()) root.classList.add('android');
  if (isNativeIos()) root.classList.add('native-ios');
  applySmallPhoneClass(root);
  window.addEventListener('resize', () => applySmallPhoneClass(root));
}
