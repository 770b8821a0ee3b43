// The bridge script as the build compiles it into the host: the page's reads
// of book bytes in its marker, their `export`s dropped (cmake/embed_text.cmake).
import bridgeText from '../host/ipcBridge.js?raw';
import pieceReadsText from '../host/bookBytes/pieceReads.js?raw';

/** The script the host injects, with `invokeKey` and `road` (the road's origin and key, or null) in place. */
export function bridgeScript(invokeKey: string, road: { origin: string; key: string } | null): string {
  return bridgeText
    .replace('/*__TERVALON_PIECE_READS__*/', () => pieceReadsText.replace(/^export /gm, ''))
    .replace('__TERVALON_INVOKE_KEY__', invokeKey)
    .replace('__TERVALON_BOOK_ROAD__', JSON.stringify(road));
}
