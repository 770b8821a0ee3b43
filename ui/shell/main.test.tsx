import { expect, it } from 'vitest';

it('fills the page with the library while the main script runs, before the page can paint', async () => {
  document.body.innerHTML = '<div id="root"></div>';
  // Run as the page runs it: outside act, which would render whatever is pending when it ends.
  Reflect.set(globalThis, 'IS_REACT_ACT_ENVIRONMENT', false);
  await import('./main');
  // No task has run since the script did: a render left to React's scheduler would not be here yet.
  expect(document.querySelector('#root .app-library')).not.toBeNull();
});
