// Browser device sign-in: a code shown to the reader, approved on the
// service's page (here: by a test), fetched once by the polling device.
import crypto from 'node:crypto';
import { randomToken } from './state.mjs';

const lifetimeSeconds = 600;
const alphabet = 'BCDFGHJKLMNPQRSTVWXZ23456789';

function userCode() {
  const pick = () => alphabet[crypto.randomInt(alphabet.length)];
  return `${Array.from({ length: 4 }, pick).join('')}-${Array.from({ length: 4 }, pick).join('')}`;
}

export function startDevice(state, origin) {
  let code = userCode();
  while (state.devices.has(code)) code = userCode();
  const device = {
    userCode: code,
    pollToken: randomToken(),
    expiresAt: state.now() + lifetimeSeconds * 1000,
    userId: null,
    spent: false,
  };
  state.devices.set(code, device);
  return {
    userCode: code,
    pollToken: device.pollToken,
    verificationUrl: `${origin}/connect?code=${encodeURIComponent(code)}`,
    expiresInSeconds: lifetimeSeconds,
  };
}

/** The device sign-in a poll names, when its poll token matches and it was not fetched yet. */
export function polledDevice(state, code, pollToken) {
  const device = typeof code === 'string' ? state.devices.get(code) : undefined;
  if (!device || device.spent || device.pollToken !== pollToken) return null;
  return device;
}

export function approveDevice(state, code, userId) {
  const device = state.devices.get(code);
  if (!device || device.spent || device.expiresAt <= state.now()) return false;
  device.userId = userId;
  return true;
}
