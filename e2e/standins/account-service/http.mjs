// The wire of the account service stand-in: CORS for the app's origins, the
// server-time header, JSON bodies in and out.

export const serverTimeHeader = 'x-tervalon-server-time';
export const allowedHeaders = ['authorization', 'content-type', 'x-content-sha256'];
export const allowedMethods = ['GET', 'HEAD', 'POST', 'PUT', 'DELETE'];
// A push batch may hold 1,500,000 characters of records, three bytes each at worst.
const maxBodyBytes = 5 << 20;

export class HttpError extends Error {
  constructor(status, body) {
    super(typeof body?.error === 'string' ? body.error : `status ${status}`);
    this.status = status;
    this.body = body;
  }
}

/** The CORS headers an answer to `origin` carries; none for an origin that is not allowed. */
export function corsHeaders(origins, origin) {
  if (!origin || !origins.has(origin)) return {};
  return {
    'access-control-allow-origin': origin,
    'access-control-expose-headers': serverTimeHeader,
    vary: 'Origin',
  };
}

/** Answers a preflight; a browser goes on only when the origin is allowed. */
export function answerPreflight(request, response, origins) {
  const origin = request.headers.origin;
  if (!origin || !origins.has(origin)) {
    response.writeHead(403, { vary: 'Origin' }).end();
    return;
  }
  response
    .writeHead(204, {
      ...corsHeaders(origins, origin),
      'access-control-allow-methods': allowedMethods.join(', '),
      'access-control-allow-headers': allowedHeaders.join(', '),
      'access-control-max-age': '600',
    })
    .end();
}

export async function readBody(request) {
  const chunks = [];
  let size = 0;
  for await (const chunk of request) {
    size += chunk.length;
    if (size > maxBodyBytes) throw new HttpError(413, { error: 'Request too large' });
    chunks.push(chunk);
  }
  return Buffer.concat(chunks);
}

/** The JSON object of a request that must carry one. */
export function jsonBody(request, raw) {
  const type = request.headers['content-type'] ?? '';
  if (!/^application\/json\b/i.test(type)) throw new HttpError(415, { error: 'Expected a JSON body' });
  let value;
  try {
    value = JSON.parse(raw.toString('utf8'));
  } catch {
    throw new HttpError(400, { error: 'Invalid JSON' });
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new HttpError(400, { error: 'Expected a JSON object' });
  }
  return value;
}

export function bearerToken(request) {
  const match = /^Bearer (\S+)$/.exec(request.headers.authorization ?? '');
  return match ? match[1] : null;
}
