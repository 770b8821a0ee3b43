// @vitest-environment node
// The host sends the word of a closing window on a channel its own header
// names; a page listening on another never hears it and loses the close.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { windowClosingChannel } from './leftOnPurpose';

const header = readFileSync(new URL('../../platform/shell/page_farewell.hpp', import.meta.url), 'utf8');

describe('the closing window channel', () => {
  it('is the one the native shell sends on', () => {
    const sent = /kWindowClosingChannel\s*=\s*"([^"]*)"/.exec(header)?.[1];
    expect(sent).toBe(windowClosingChannel);
  });
});
