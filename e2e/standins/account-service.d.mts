// Types of the account service stand-in, for the interface's tests that start it.

export declare const appOrigin: string;
export declare const devServerOrigins: string[];

export interface MailMessage {
  to: string;
  purpose: 'signup' | 'reset' | 'verify';
  code?: string;
  link?: string;
  locale?: string;
  at: number;
}

/** Armed through POST /__test/faults; `path` may end in "*" to match a prefix. */
export interface FaultDescription {
  method?: string;
  path: string;
  kind: 'delay' | 'stall' | 'status' | 'drop' | 'truncate';
  ms?: number;
  status?: number;
  body?: unknown;
  times?: number;
}

export interface LoggedRequest {
  method: string;
  path: string;
  origin: string | null;
  authorization: string | null;
  contentType: string | null;
  contentSha256: string | null;
  body: unknown;
}

export interface AccountService {
  origin: string;
  allowOrigin(origin: string): void;
  /** Calls a test-only route under /__test/; fails on a status outside 2xx. */
  control<T = unknown>(method: string, path: string, body?: unknown): Promise<T>;
  close(): Promise<void>;
}

export declare function startAccountService(options?: { port?: number; origins?: string[] }): Promise<AccountService>;
