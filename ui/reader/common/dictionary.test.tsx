import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { installFakeBridge } from '../../testing/fakeBridge';
import { emulateDevice, leaveDevice, userAgents } from '../../testing/device';
import { settle } from '../../testing/settle';
import { dictionaryWord, hasSystemDictionary, lookupDefinition, openSystemDictionary } from './dictionary';
import { DictionaryPanel } from './DictionaryPanel';

afterEach(() => {
  cleanup();
  leaveDevice();
});

describe('the word of a selection', () => {
  it.each([
    ['“Hello”,', 'Hello'],
    ['co-operate.', 'co-operate'],
    ["  don't  ", "don't"],
    ['3D', 'D'],
    ['two words', null],
    ['a'.repeat(31), 'a'.repeat(31)],
    ['a'.repeat(32), null],
    ['42', null],
    ['日本語', null],
    ['café', 'caf'],
    ['', null],
  ])('%j gives %j', (text, word) => {
    expect(dictionaryWord(text)).toBe(word);
  });
});

describe('the system dictionary', () => {
  it.each([
    ['the Linux host', { agent: userAgents.linux, host: true }, false],
    ['the Windows host', { agent: userAgents.windows, host: true }, false],
    ['a plain browser', { agent: userAgents.mac, host: false }, false],
    ['the macOS host', { agent: userAgents.mac, host: true }, true],
    ['the iOS host', { agent: userAgents.iphone, host: true }, true],
  ])('%s has one: %s', (_case, device, has) => {
    emulateDevice(device);
    expect(hasSystemDictionary()).toBe(has);
  });

  it('is never asked on a host without one, nor without a word', async () => {
    emulateDevice({ agent: userAgents.linux, host: true });
    const bridge = installFakeBridge({ lookup_system_dictionary: () => 'never' });
    await expect(lookupDefinition('fox')).resolves.toBeNull();
    await expect(openSystemDictionary('fox')).resolves.toBeUndefined();
    expect(bridge.calls).toEqual([]);
  });

  it('on the macOS host looks the word up and passes the host’s refusal on', async () => {
    emulateDevice({ agent: userAgents.mac, host: true });
    const bridge = installFakeBridge({ lookup_system_dictionary: () => 'a small canid' });
    await expect(lookupDefinition(' fox! ')).resolves.toBe('a small canid');
    await expect(lookupDefinition('two words')).resolves.toBeNull();
    expect(bridge.calls).toEqual([{ cmd: 'lookup_system_dictionary', payload: { word: 'fox' } }]);
    bridge.handlers.lookup_system_dictionary = () => {
      throw new Error('Select one English word');
    };
    await expect(lookupDefinition('fox')).rejects.toBe('Select one English word');
  });
});

describe('dictionary panel', () => {
  const selection = { quote: '“fox,”', anchor: { x: 200, y: 100, bottom: 120 } };

  it.each([
    ['the definition', () => 'a small canid', 'a small canid'],
    ['that the word has no entry', () => null, 'This word is not in the system dictionary.'],
    [
      'that the dictionary failed',
      () => {
        throw new Error('gone');
      },
      'The system dictionary is temporarily unavailable.',
    ],
  ])('shows %s once the look-up settles', async (_case, answer, text) => {
    emulateDevice({ agent: userAgents.mac, host: true });
    installFakeBridge({ lookup_system_dictionary: answer });
    const onClose = vi.fn();
    render(<DictionaryPanel selection={selection} onClose={onClose} />);
    expect(screen.queryByRole('dialog')).toBeNull();
    await settle();
    const panel = screen.getByRole('dialog', { name: 'Dictionary definition of fox' });
    expect(panel.querySelector('.dictionary-definition')?.textContent).toBe(text);
    expect(panel.textContent).toContain('System dictionary · Works offline');
    screen.getByRole('button', { name: 'Close dictionary' }).click();
    expect(onClose).toHaveBeenCalled();
  });

  it('drops an answer that arrives after it was closed', async () => {
    emulateDevice({ agent: userAgents.mac, host: true });
    let answer: (text: string) => void = () => {};
    installFakeBridge({ lookup_system_dictionary: () => new Promise((resolve) => (answer = resolve)) });
    const view = render(<DictionaryPanel selection={selection} onClose={vi.fn()} />);
    await settle();
    view.unmount();
    answer('late');
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('on the iOS host opens the platform’s dictionary and closes itself', async () => {
    emulateDevice({ agent: userAgents.iphone, host: true, touchPoints: 5 });
    const bridge = installFakeBridge({ 'plugin:native-auth|open_dictionary': () => null });
    const onClose = vi.fn();
    render(<DictionaryPanel selection={selection} onClose={onClose} />);
    await settle();
    expect(bridge.calls).toEqual([{ cmd: 'plugin:native-auth|open_dictionary', payload: { word: 'fox' } }]);
    expect(onClose).toHaveBeenCalled();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
