// What a reader does on the sign-in screen, against the loopback stand-in of
// the account service, driven through the interface itself. The same flows
// run in Chromium (the browser build) and in the host; each test file supplies
//
//   ui.click(name): presses the button or link whose accessible name or text is `name`;
//   ui.fill(label, text): types into the field labelled `label`, replacing its value;
//   ui.read(script): the value of `script` (an expression) in the page;
//   ui.watchNotices(): starts the page's log of notices, where it is not kept from the page's start;
//   ui.noticeShows(text): waits until a notice `text` has shown since the one it found last;
//   service: the stand-in; seedBook(title): writes one book into the device's library.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { until } from '../host/harness.mjs';

export { until };

/** The book a flow keeps in the device's library; `bytes` become the book's body in the page. */
export function seededBook(title) {
  return {
    id: '00000000-0000-4000-8000-000000000024',
    title,
    filename: `${title}.pdf`,
    format: 'pdf',
    cover: '',
    sha256: 'a'.repeat(64),
    size: 3,
    bytes: [37, 80, 68],
    createdAt: 1_700_000_000_000,
    updatedAt: 1_700_000_000_000,
  };
}

let addresses = 0;
export const newAddress = (name) => `${name}-${Date.now().toString(36)}-${(addresses += 1)}@example.com`;
export const password = 'tide tables at dawn';

/** Page expressions the flows read. */
export const page = {
  title: `document.querySelector('.auth-title')?.textContent ?? null`,
  notice: `document.querySelector('.auth-notice')?.textContent ?? null`,
  screenOpen: `document.querySelector('.auth-entry') !== null`,
  cards: `[...document.querySelectorAll('article strong')].map((title) => title.textContent)`,
  field: (label) => `(() => {
    const label = [...document.querySelectorAll('label')].find((item) => item.textContent === ${JSON.stringify(label)});
    return label ? document.getElementById(label.htmlFor)?.value ?? null : null;
  })()`,
  sendButton: `document.querySelector('.auth-send-code')?.textContent ?? null`,
  /** The sign-in and sign-out entries of the open account menu. */
  accountMenu: `[...document.querySelectorAll('.account-popover button')].map((item) => item.textContent).filter((text) => /^(Sign in for cloud sync|Sign out)$/.test(text))`,
};

export async function untilRead(ui, what, expression, expected, timeoutMs) {
  let last;
  try {
    await until(what, async () => JSON.stringify((last = await ui.read(expression))) === JSON.stringify(expected), timeoutMs);
  } catch (error) {
    error.message += `: last ${JSON.stringify(last)}`;
    throw error;
  }
}

export async function mailedCode(service, to, purpose) {
  return until(`a ${purpose} code for ${to}`, async () => {
    const { messages } = await service.control('GET', `/__test/mailbox?to=${encodeURIComponent(to)}`);
    return messages.filter((entry) => entry.purpose === purpose).at(-1)?.code;
  });
}

export async function openSignIn(ui) {
  // The notice of a sign-in shows for a few seconds once the screen has
  // closed, which a busy machine can spend between two looks: it is read from
  // the page's log of notices.
  await ui.watchNotices();
  await ui.click('Open account menu');
  await ui.click('Sign in for cloud sync');
  // The screen opens in the mode it was left in.
  const title = await until('the sign-in screen', () => ui.read(page.title));
  if (title === 'Create your space.') await ui.click('Log in');
  await untilRead(ui, 'the sign-in form', page.title, 'Welcome back.');
}

export async function signOut(ui) {
  await ui.click('Open account menu');
  await ui.click('Sign out');
  // Signed out, the account menu is a guest's: it offers sign-in where it offered sign-out.
  await ui.click('Open account menu');
  await untilRead(ui, 'the account menu of a guest', page.accountMenu, ['Sign in for cloud sync']);
  await ui.click('Open account menu');
  await untilRead(ui, 'the account menu to close', `document.querySelector('.account-popover') === null`, true);
}

/** Answers the question whether another account's library may go. */
export async function answerReplace(ui, button) {
  await untilRead(ui, 'the library question', `document.querySelector('#app-dialog-title ~ p')?.textContent.startsWith('The local library belongs to another account.') ?? false`, true);
  await ui.click(button);
}

export async function signedIn(ui, notice = 'Signed in. Syncing your library.') {
  await untilRead(ui, 'the screen to close', page.screenOpen, false);
  await ui.noticeShows(notice);
}

export function signInFlowTests(context) {
  test('e-mail sign-up with a mailed code; sign-out keeps the library on the device', async () => {
    const { ui, service, seedBook } = context();
    await seedBook('Kept through sign-out');
    const email = newAddress('sign-up');
    await openSignIn(ui);
    await ui.click('Create an account');
    await untilRead(ui, 'the sign-up form', page.title, 'Create your space.');
    await ui.fill('Email address', email);
    await ui.fill('Password', password);
    await ui.fill('Confirm password', password);
    const sent = Date.now();
    await ui.click('Send code');
    await untilRead(ui, 'the sent notice', page.notice, 'Code sent. Enter it here to finish registration.');
    // The countdown starts at 60 s; a loaded machine may take a few of them to get here.
    const left = Number(/^Resend in (\d+)s$/.exec(await ui.read(page.sendButton))?.[1]);
    assert.ok(left <= 60 && left >= 59 - Math.ceil((Date.now() - sent) / 1000), `the countdown shows ${left}`);
    await ui.fill('Email verification code', await mailedCode(service, email, 'signup'));
    await ui.click('Create account');
    await signedIn(ui);
    assert.deepEqual(await ui.read(page.cards), ['Kept through sign-out']);

    await signOut(ui);
    await untilRead(ui, 'the library after sign-out', page.cards, ['Kept through sign-out']);
    // The sign-out tells the service after the library is already shown again.
    await until('the service to be told of the sign-out', async () => {
      const { requests } = await service.control('GET', '/__test/requests');
      return requests.some((request) => request.path === '/api/v1/auth/logout');
    });
  });

  test('password recovery: leaving it clears its notice; a code, a new password, then sign-in with it', async () => {
    const { ui, service } = context();
    const email = newAddress('recovery');
    await service.control('POST', '/__test/users', { email, password: 'an old password' });
    await openSignIn(ui);
    await ui.fill('Email address', email);
    await ui.click('Forgot password?');
    await untilRead(ui, 'recovery', page.title, 'Reset your password');
    await ui.click('Send code');
    await untilRead(ui, 'the sent notice', page.notice, 'If this email has an account, a verification code has been sent. Check your inbox.');
    await ui.click('Back to sign-in');
    await untilRead(ui, 'sign-in without the notice', `[${page.title}, ${page.notice}]`, ['Welcome back.', null]);

    await ui.click('Forgot password?');
    // The recovery code's cooldown is still running, and the code already sent stays good.
    await ui.fill('Email verification code', await mailedCode(service, email, 'reset'));
    await ui.click('Verify code');
    await untilRead(ui, 'the new-password step', page.title, 'Choose a new password.');
    await ui.fill('New password', password);
    await ui.fill('Confirm password', `${password}!`);
    await ui.click('Save password');
    await untilRead(ui, 'the mismatch', page.notice, 'Passwords do not match.');
    await ui.fill('Confirm password', password);
    await ui.click('Save password');
    await untilRead(ui, 'sign-in after the reset', `[${page.title}, ${page.notice}, ${page.field('Email address')}, ${page.field('Password')}]`, [
      'Welcome back.',
      'Password updated. Log in with your new password.',
      email,
      '',
    ]);
    await ui.fill('Password', 'an old password');
    await ui.click('Log in');
    await untilRead(ui, 'the refusal of the old password', page.notice, 'Invalid email or password.');
    assert.equal(await ui.read(`document.querySelector('.auth-login-notice')?.getAttribute('role')`), 'alert');
    // The device's library belongs to the account of the test before: keeping it keeps the screen.
    await ui.fill('Password', password);
    await ui.click('Log in');
    await answerReplace(ui, 'Cancel');
    await untilRead(ui, 'the kept library', `[${page.screenOpen}, ${page.notice}]`, [true, 'Account switch canceled.']);
    await ui.click('Log in');
    await answerReplace(ui, 'Confirm');
    await signedIn(ui);
    // The library is emptied before the session is taken; the shelf shows it once it has read the store again.
    await untilRead(ui, 'the replaced library', page.cards, []);
    await signOut(ui);
  });
}
