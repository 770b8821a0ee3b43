// The page's side of the native host's IPC door. Inside the host, the bridge
// object is injected before any page script runs (ui/host/ipcBridge.js); in a
// plain browser it is absent and every call rejects.
import type { BookBytesRequest, PieceReads } from './bookBytes/pieceReads.js';

export type { BookBytesRequest };

/** A JSON value as the host reads and answers it. */
export type JsonValue = string | number | boolean | null | JsonValue[] | { [key: string]: JsonValue };

/** JSON arguments, or raw bytes (a file's content) sent as the body. */
export type InvokePayload = JsonValue | Record<string, unknown> | ArrayBuffer | ArrayBufferView | Blob;

export interface InvokeOptions {
  /** Extra request headers; the bridge percent-encodes their values. */
  headers?: Record<string, string>;
}

export interface IpcBridge {
  invoke(cmd: string, payload?: InvokePayload, options?: InvokeOptions): Promise<unknown>;
  /** A handler's promise, where the host waits for the event's listeners, holds it until it settles. */
  listen(channel: string, handler: (payload: unknown) => unknown): () => void;
  /** The host's loopback road for book bytes, where it has one; rejects with the host's refusal text. */
  bookBytes?(request: BookBytesRequest, signal?: AbortSignal): Promise<ArrayBuffer>;
  /** The reads of the bridge's worker, on the same road; null once the worker has stopped. */
  bookReader?(): PieceReads | null;
}

/** The property under which the host injects its IPC bridge before any page script runs. */
export const ipcBridgeProperty = '__TERVALON_IPC__';

function bridge(): IpcBridge | undefined {
  if (typeof window === 'undefined') return undefined;
  return (window as unknown as Record<string, IpcBridge | undefined>)[ipcBridgeProperty];
}

/**
 * Calls a host command. Resolves with the command's JSON value, or with an
 * ArrayBuffer when the host answers raw bytes; rejects with the host's error
 * value unchanged (normally a string such as "Command x not found").
 */
export function invoke<T = unknown>(cmd: string, payload?: InvokePayload, options?: InvokeOptions): Promise<T> {
  const ipc = bridge();
  if (!ipc) return Promise.reject(new Error(`${cmd} needs the host`));
  return ipc.invoke(cmd, payload, options) as Promise<T>;
}

/** Reads book bytes on the host's road of their own, or null where the host has none. */
export function bookRoad(): ((request: BookBytesRequest, signal?: AbortSignal) => Promise<ArrayBuffer>) | null {
  const ipc = bridge();
  return ipc?.bookBytes ? (request, signal) => ipc.bookBytes!(request, signal) : null;
}

/** The reads of book bytes made by the bridge's worker, or null where the host has no road or the worker stopped. */
export function bookReader(): PieceReads | null {
  return bridge()?.bookReader?.() ?? null;
}

/** The headers of a raw-bytes file write: its path and its options as JSON. */
export function fileWriteHeaders(path: string, options?: Record<string, unknown>): Record<string, string> {
  const headers: Record<string, string> = { 'Tervalon-Path': path };
  if (options !== undefined) headers['Tervalon-Options'] = JSON.stringify(options);
  return headers;
}

/**
 * Listens to a host event channel (such as the updater's progress); returns
 * the unlisten function. Where the host waits for the page to hear an event
 * (a window's close), a promise the handler returns holds it until it settles.
 */
export function listen<T = unknown>(channel: string, handler: (payload: T) => unknown): () => void {
  const ipc = bridge();
  if (!ipc) return () => {};
  return ipc.listen(channel, (payload) => handler(payload as T));
}
