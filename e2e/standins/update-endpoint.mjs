// An update endpoint on https://127.0.0.1 for the end-to-end tests: a test
// certificate authority and server certificate made with the openssl tool, a
// minisign key pair made with node's Ed25519, and a package streamed in
// chunks so the page can watch the download.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import path from 'node:path';

const base64 = (bytes) => Buffer.from(bytes).toString('base64');

// Writes test-authority.pem (to trust) and the server's key and certificate into `folder`.
export function makeTestCertificates(folder) {
  const file = (name) => path.join(folder, name);
  const openssl = (...args) => execFileSync('openssl', args, { stdio: 'pipe' });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];
  openssl('req', '-x509', ...ec, '-keyout', file('authority.key'), '-out', file('test-authority.pem'), '-days', '1',
    '-subj', '/CN=Tervalon test authority', '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  openssl('req', ...ec, '-keyout', file('server.key'), '-out', file('server.csr'), '-subj', '/CN=127.0.0.1');
  writeFileSync(file('server.ext'),
    'basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n');
  openssl('x509', '-req', '-in', file('server.csr'), '-CA', file('test-authority.pem'), '-CAkey', file('authority.key'),
    '-CAcreateserial', '-out', file('server.pem'), '-days', '1', '-extfile', file('server.ext'));
  return {
    authorityFile: file('test-authority.pem'),
    key: readFileSync(file('server.key')),
    cert: readFileSync(file('server.pem')),
  };
}

// A minisign key pair; `publicKeySetting` is the `pubkey` value (base64 of the key file).
export function makeSigningKey() {
  const { publicKey, privateKey } = crypto.generateKeyPairSync('ed25519');
  const keyId = crypto.randomBytes(8);
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const keyLine = base64(Buffer.concat([Buffer.from('Ed'), keyId, raw]));
  const publicKeySetting = base64(`untrusted comment: minisign public key ${keyId.toString('hex')}\n${keyLine}\n`);
  // The signature field of the update answer: base64 of the whole signature file.
  const sign = (message, trustedComment) => {
    const hash = crypto.createHash('blake2b512').update(message).digest();
    const signature = crypto.sign(null, hash, privateKey);
    const global = crypto.sign(null, Buffer.concat([signature, Buffer.from(trustedComment)]), privateKey);
    const file =
      'untrusted comment: signature from a test key\n' +
      `${base64(Buffer.concat([Buffer.from('ED'), keyId, signature]))}\n` +
      `trusted comment: ${trustedComment}\n${base64(global)}\n`;
    return base64(file);
  };
  return { publicKeySetting, sign };
}

// Serves `answers` (path -> JSON) and `packages` (path -> bytes, sent in
// `chunks` pieces). After the first half a package waits for `releasePackages()`,
// so a test can see the download midway however slowly the machine polls.
export async function startUpdateEndpoint({ certificates, answers, packages, chunks = 16 }) {
  const requested = [];
  let release;
  const released = new Promise((resolve) => {
    release = resolve;
  });
  const server = https.createServer({ key: certificates.key, cert: certificates.cert }, async (request, response) => {
    requested.push(request.url);
    if (answers[request.url]) {
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.end(JSON.stringify(answers[request.url]));
      return;
    }
    const bytes = packages[request.url];
    if (!bytes) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': bytes.length });
    const piece = Math.ceil(bytes.length / chunks);
    for (let at = 0; at < bytes.length; at += piece) {
      if (at >= bytes.length / 2) await released;
      response.write(bytes.subarray(at, at + piece));
    }
    response.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `https://127.0.0.1:${server.address().port}`,
    requested,
    releasePackages: () => release(),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
