import { translate } from '../../l10n';
import { AuthApiError } from '../../account/authApiError';

export interface NoticeState {
  notice: string;
  /** Set when the notice must follow later language changes. */
  noticeKey: string | null;
}

export function noticeFromError(error: unknown): NoticeState {
  if (!(error instanceof Error)) return { notice: translate('app.1ec2771016df'), noticeKey: null };
  return { notice: error.message, noticeKey: error instanceof AuthApiError ? error.messageKey : null };
}
