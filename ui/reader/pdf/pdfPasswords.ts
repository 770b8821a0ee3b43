// Passwords that opened a document, remembered per buffer object for as long
// as that buffer lives, and never written anywhere.
import { translate } from '../../l10n';

const rememberedPasswords = new WeakMap<ArrayBuffer, string>();

export function rememberedPassword(buffer: ArrayBuffer): string | undefined {
  return rememberedPasswords.get(buffer);
}

export function rememberPassword(buffer: ArrayBuffer, password: string): void {
  rememberedPasswords.set(buffer, password);
}

export function forgetPassword(buffer: ArrayBuffer): void {
  rememberedPasswords.delete(buffer);
}

/** The reader closed the password prompt. */
export class PdfPasswordCancelled extends Error {
  constructor() {
    super(translate('pdf.passwordCancelled'));
    this.name = 'PdfPasswordCancelled';
  }
}
