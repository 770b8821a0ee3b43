// A loopback stand-in of the identity provider of the desktop Google
// sign-in, for the tests and for development: an authorization page that
// sends the browser back to the app's loopback callback with a code (or with
// the reader's refusal), and a token endpoint that redeems a code only for
// the client, the secret, the redirect and the PKCE verifier it was issued
// for, once. Test-only controls decide what the next authorization does.
//
// Development: node e2e/standins/identity-provider.mjs [--port 8788] [--client-id ID] [--client-secret SECRET]
// then run tervalon-sign-in-e2e with the printed TERVALON_TEST_* variables.
import crypto from 'node:crypto';
import http from 'node:http';
import { pathToFileURL } from 'node:url';

export const authorizationPath = '/o/oauth2/v2/auth';
export const tokenPath = '/token';
const loopbackRedirect = /^http:\/\/127\.0\.0\.1:\d{1,5}\/oauth2callback$/;

const base64url = (bytes) => Buffer.from(bytes).toString('base64url');
const randomText = () => base64url(crypto.randomBytes(24));

// An identity token shaped like the provider's (header.claims.signature); the
// signature is random, since nothing in the program checks it.
function identityToken(claims) {
  const part = (value) => base64url(JSON.stringify(value));
  return `${part({ alg: 'RS256', typ: 'JWT' })}.${part(claims)}.${base64url(crypto.randomBytes(64))}`;
}

export function readIdentityToken(token) {
  return JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString('utf8'));
}

function sendJson(response, status, body) {
  const text = JSON.stringify(body);
  response.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text), 'Cache-Control': 'no-store' });
  response.end(text);
}

function sendPage(response, status, text) {
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' });
  response.end(text);
}

async function readBody(request) {
  const chunks = [];
  for await (const chunk of request) chunks.push(chunk);
  return Buffer.concat(chunks).toString('utf8');
}

// `clientId` and `clientSecret`: the desktop client the provider knows.
// `email`: the account that the reader picks on the authorization page.
export async function startIdentityProvider({ clientId, clientSecret, email = 'reader@example.com', port = 0 } = {}) {
  const issued = new Map(); // code -> what the authorization asked for
  const requests = []; // { path, query | form, answer }
  let decisions = []; // what the next authorizations do: 'grant', 'deny' or 'hold'
  const held = []; // authorizations waiting for release()

  function authorize(request, response, url) {
    const query = Object.fromEntries(url.searchParams);
    const entry = { path: url.pathname, query, pairs: [...url.searchParams.keys()] };
    requests.push(entry);
    const problems = [];
    if (query.client_id !== clientId) problems.push('unknown client');
    if (query.response_type !== 'code') problems.push('response_type');
    if (!loopbackRedirect.test(query.redirect_uri ?? '')) problems.push('redirect_uri');
    if (query.code_challenge_method !== 'S256' || !/^[A-Za-z0-9_-]{43}$/.test(query.code_challenge ?? '')) {
      problems.push('code_challenge');
    }
    if (!query.state || !query.nonce || query.scope !== 'openid email profile') problems.push('state, nonce or scope');
    if (problems.length > 0) {
      entry.answer = `400 ${problems.join(', ')}`;
      sendPage(response, 400, `Error 400: invalid_request (${problems.join(', ')})`);
      return;
    }
    const redirect = new URL(query.redirect_uri);
    const decide = (decision) => {
      entry.answer = decision;
      if (decision === 'deny') {
        redirect.search = new URLSearchParams({ error: 'access_denied', state: query.state }).toString();
      } else {
        const code = `4/0${randomText()}`;
        issued.set(code, {
          challenge: query.code_challenge,
          redirectUri: query.redirect_uri,
          nonce: query.nonce,
        });
        redirect.search = new URLSearchParams({
          state: query.state,
          code,
          scope: 'email profile openid https://www.googleapis.com/auth/userinfo.email',
          authuser: '0',
          prompt: 'consent',
        }).toString();
      }
      response.writeHead(302, { Location: redirect.toString(), 'Cache-Control': 'no-store' });
      response.end();
    };
    const decision = decisions.shift() ?? 'grant';
    if (decision === 'hold') held.push(decide);
    else decide(decision);
  }

  function redeem(form) {
    if (form.grant_type !== 'authorization_code') return [400, { error: 'unsupported_grant_type' }];
    if (form.client_id !== clientId || form.client_secret !== clientSecret) return [401, { error: 'invalid_client' }];
    const grant = issued.get(form.code);
    if (!grant) return [400, { error: 'invalid_grant', error_description: 'Malformed auth code.' }];
    issued.delete(form.code); // a code counts once, whatever happens next
    if (form.redirect_uri !== grant.redirectUri) return [400, { error: 'redirect_uri_mismatch' }];
    const challenge = crypto.createHash('sha256').update(form.code_verifier ?? '', 'ascii').digest('base64url');
    if (challenge !== grant.challenge) return [400, { error: 'invalid_grant', error_description: 'Bad code verifier.' }];
    const now = Math.floor(Date.now() / 1000);
    return [
      200,
      {
        access_token: `ya29.${randomText()}`,
        expires_in: 3599,
        scope: 'openid https://www.googleapis.com/auth/userinfo.email https://www.googleapis.com/auth/userinfo.profile',
        token_type: 'Bearer',
        id_token: identityToken({
          iss: 'https://accounts.google.com',
          azp: clientId,
          aud: clientId,
          sub: '100000000000000000001',
          email,
          email_verified: true,
          nonce: grant.nonce,
          iat: now,
          exp: now + 3600,
        }),
      },
    ];
  }

  const server = http.createServer(async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (request.method === 'GET' && url.pathname === authorizationPath) {
      authorize(request, response, url);
      return;
    }
    if (request.method === 'POST' && url.pathname === tokenPath) {
      const body = await readBody(request);
      const entry = {
        path: url.pathname,
        contentType: request.headers['content-type'] ?? null,
        form: Object.fromEntries(new URLSearchParams(body)),
        pairs: [...new URLSearchParams(body).keys()],
      };
      requests.push(entry);
      const [status, answer] =
        entry.contentType === 'application/x-www-form-urlencoded'
          ? redeem(entry.form)
          : [400, { error: 'invalid_request' }];
      entry.answer = status;
      sendJson(response, status, answer);
      return;
    }
    sendPage(response, 404, 'Not found');
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;

  return {
    origin,
    authorizationEndpoint: origin + authorizationPath,
    tokenEndpoint: origin + tokenPath,
    requests,
    // What the next authorizations do, in order; afterwards each one grants.
    decide: (...next) => {
      decisions = next;
    },
    // Lets the held authorizations answer, with a grant unless told otherwise.
    release: (decision = 'grant') => held.splice(0).forEach((decide) => decide(decision)),
    close: () =>
      new Promise((resolve) => {
        held.splice(0).forEach((decide) => decide('deny'));
        server.close(resolve);
        server.closeAllConnections();
      }),
  };
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const option = (name, fallback) => {
    const at = process.argv.indexOf(`--${name}`);
    return at === -1 ? fallback : process.argv[at + 1];
  };
  const clientId = option('client-id', '123456789012-developmentclient000000000000000.apps.googleusercontent.com');
  const clientSecret = option('client-secret', 'DEVSECR-development-secret-0000000');
  const provider = await startIdentityProvider({ clientId, clientSecret, port: Number(option('port', 8788)) });
  console.log(`TERVALON_TEST_GOOGLE_AUTHORIZATION_ENDPOINT=${provider.authorizationEndpoint}`);
  console.log(`TERVALON_TEST_GOOGLE_TOKEN_ENDPOINT=${provider.tokenEndpoint}`);
  console.log(`TERVALON_TEST_DESKTOP_SIGN_IN_CONFIG='${JSON.stringify({ clientId, legacyClientIds: [] })}'`);
  console.log(`TERVALON_TEST_DESKTOP_CLIENT_SECRET=${clientSecret}`);
}
