/** The signed-in account as the device keeps it. */
export interface AccountSession {
  userId: string;
  token: string;
  refreshToken: string;
  /** Present while a refresh has not yet succeeded; only the refresh reads it. */
  refreshAttemptId?: string;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

/** The three session texts of a value, or null when one of them is missing. */
export function sessionTexts(value: unknown): AccountSession | null {
  if (!isRecord(value)) return null;
  const { userId, token, refreshToken } = value;
  if (typeof userId !== 'string' || typeof token !== 'string' || typeof refreshToken !== 'string') return null;
  return { userId, token, refreshToken };
}

/** A member of a parsed JSON body that may be anything, `null` included. */
export function bodyField(body: unknown, name: string): unknown {
  return isRecord(body) ? body[name] : undefined;
}

export function sameSession(a: AccountSession | null, b: AccountSession | null): boolean {
  if (!a || !b) return a === b;
  return a.userId === b.userId && a.token === b.token && a.refreshToken === b.refreshToken;
}
