// Session refresh, sign-out and the browser device sign-in.
import { polledDevice, startDevice } from '../devices.mjs';
import { HttpError } from '../http.mjs';
import { issueSession, rotate, signOut, userOfToken } from '../sessions.mjs';

const attemptIdForm = /^[A-Za-z0-9_-]{32,128}$/;

function refresh({ state, json }) {
  const { refreshToken, attemptId } = json();
  if (typeof refreshToken !== 'string' || typeof attemptId !== 'string' || !attemptIdForm.test(attemptId)) {
    throw new HttpError(400, { error: 'Invalid refresh request' });
  }
  const pair = rotate(state, refreshToken, attemptId);
  if (!pair) throw new HttpError(401, { error: 'Invalid refresh token' });
  return { status: 200, body: pair };
}

function logout({ state, json, bearer }) {
  const token = bearer();
  if (!userOfToken(state, token)) throw new HttpError(401, { error: 'Unauthorized' });
  const { refreshToken } = json();
  signOut(state, token, refreshToken);
  return { status: 200, body: {} };
}

function deviceStart({ state, publicOrigin }) {
  return { status: 200, body: startDevice(state, publicOrigin) };
}

function devicePoll({ state, json }) {
  const { userCode, pollToken } = json();
  const device = polledDevice(state, userCode, pollToken);
  if (!device) throw new HttpError(400, { error: 'Invalid device code' });
  if (device.userId === null) {
    if (device.expiresAt <= state.now()) throw new HttpError(410, { error: 'Device code expired' });
    return { status: 202 };
  }
  device.spent = true;
  return { status: 200, body: issueSession(state, device.userId) };
}

export const sessionRoutes = [
  { method: 'POST', path: '/api/v1/auth/refresh', handle: refresh },
  { method: 'POST', path: '/api/v1/auth/logout', handle: logout },
  { method: 'POST', path: '/api/v1/auth/device/start', handle: deviceStart },
  { method: 'POST', path: '/api/v1/auth/device/poll', handle: devicePoll },
];
