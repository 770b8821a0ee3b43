// The question a PDF's password is asked with: the engine says why it asks,
// the dialog words it in the reader's language.
import { translate } from '../l10n';
import { promptPassword } from './appDialog';

/** Asks for a PDF's password; `request` says whether the one given before was wrong. */
export function askPdfPassword(request: 'required' | 'incorrect', signal: AbortSignal): Promise<string | null> {
  return promptPassword(translate(request === 'incorrect' ? 'pdf.passwordIncorrect' : 'pdf.passwordRequired'), signal);
}
