// Test-only routes, outside /api/v1/: what a test arranges or reads back.
import { createUser, normaliseEmail, userByEmail } from '../accounts.mjs';
import { approveDevice } from '../devices.mjs';
import { faultFrom } from '../faults.mjs';
import { HttpError } from '../http.mjs';
import { revokeUser } from '../sessions.mjs';
import { providerLinkControlRoutes } from './provider-links.mjs';
import { resetState } from '../state.mjs';

function addUser({ state, json }) {
  const user = createUser(state, json());
  return { status: 200, body: { userId: user.userId } };
}

function mailbox({ state, query }) {
  const to = query.get('to');
  const messages = to === null ? state.mailbox : state.mailbox.filter((message) => message.to === normaliseEmail(to));
  return { status: 200, body: { messages } };
}

function setClock({ state, json }) {
  const { skewMs } = json();
  if (!Number.isFinite(skewMs)) throw new HttpError(400, { error: 'skewMs must be a number' });
  state.skewMs = skewMs;
  return { status: 200, body: { skewMs } };
}

function addFault({ state, json }) {
  try {
    state.faults.push(faultFrom(json()));
  } catch (error) {
    throw new HttpError(400, { error: error.message });
  }
  return { status: 200, body: { armed: state.faults.length } };
}

function clearFaults({ state }) {
  state.faults.length = 0;
  return { status: 200, body: {} };
}

function approve({ state, json }) {
  const { userCode, email } = json();
  const user = userByEmail(state, email);
  if (!user || !approveDevice(state, userCode, user.userId)) throw new HttpError(404, { error: 'No such device sign-in' });
  return { status: 200, body: { userId: user.userId } };
}

function endSessions({ state, json }) {
  const user = userByEmail(state, json().email);
  if (!user) throw new HttpError(404, { error: 'No such user' });
  revokeUser(state, user.userId);
  return { status: 200, body: {} };
}

function requests({ state }) {
  return { status: 200, body: { requests: state.requests } };
}

function clearRequests({ state }) {
  state.requests.length = 0;
  return { status: 200, body: {} };
}

function reset({ state }) {
  resetState(state);
  return { status: 200, body: {} };
}

export const controlRoutes = [
  { method: 'POST', path: '/__test/users', handle: addUser },
  { method: 'GET', path: '/__test/mailbox', handle: mailbox },
  { method: 'POST', path: '/__test/clock', handle: setClock },
  { method: 'POST', path: '/__test/faults', handle: addFault },
  { method: 'DELETE', path: '/__test/faults', handle: clearFaults },
  { method: 'POST', path: '/__test/device/approve', handle: approve },
  { method: 'POST', path: '/__test/sessions/end', handle: endSessions },
  { method: 'GET', path: '/__test/requests', handle: requests },
  { method: 'DELETE', path: '/__test/requests', handle: clearRequests },
  { method: 'POST', path: '/__test/reset', handle: reset },
  ...providerLinkControlRoutes,
];
