import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { setLanguage } from '../../l10n';
import { installFakeBridge, uninstallFakeBridge } from '../../testing/fakeBridge';
import { settle } from '../../testing/settle';
import { HelpMenu } from './HelpMenu';

vi.mock('./serviceConfig', () => ({
  serviceOrigin: 'https://service.example',
  communityChatUrl: 'https://chat.example/invite',
  privacyPolicyUrl: '',
  termsOfServiceUrl: '',
}));

const helpButton = () => screen.getByRole('button', { name: 'Help' });
const popover = () => screen.queryByRole('dialog', { name: 'Help' });

afterEach(() => {
  cleanup();
  setLanguage('en');
  uninstallFakeBridge();
});

describe('help menu', () => {
  it('opens on its first link and lists the tutorials in the current language, then the chat', () => {
    render(<HelpMenu />);
    expect(helpButton().getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(helpButton());
    expect(helpButton().getAttribute('aria-expanded')).toBe('true');
    expect(helpButton().getAttribute('aria-controls')).toBe(popover()!.id);
    const links = screen.getAllByRole('link');
    expect(links.map((link) => [link.textContent, link.getAttribute('href')])).toEqual([
      ['Online tutorials', 'https://service.example/en/help'],
      ['Discord support', 'https://chat.example/invite'],
    ]);
    expect(links.every((link) => link.getAttribute('rel') === 'noopener noreferrer' && link.getAttribute('target') === '_blank')).toBe(true);
    expect(document.activeElement).toBe(links[0]);

    act(() => setLanguage('ja'));
    expect(screen.getAllByRole('link')[0]!.getAttribute('href')).toBe('https://service.example/ja/help');
  });

  it('closes on Escape with the focus back on its button, and on a press outside', () => {
    render(
      <div>
        <HelpMenu />
        <p>elsewhere</p>
      </div>,
    );
    fireEvent.click(helpButton());
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(popover()).toBeNull();
    expect(document.activeElement).toBe(helpButton());
    fireEvent.click(helpButton());
    fireEvent.pointerDown(screen.getByText('elsewhere'));
    expect(popover()).toBeNull();
  });

  it('lets a link open normally in a browser and closes', () => {
    render(<HelpMenu />);
    fireEvent.click(helpButton());
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    act(() => {
      screen.getAllByRole('link')[1]!.dispatchEvent(click);
    });
    expect(click.defaultPrevented).toBe(false);
    expect(popover()).toBeNull();
  });

  it('inside the host closes only after the opener took the page, and says so when it failed', async () => {
    const bridge = installFakeBridge({
      'plugin:opener|open_url': vi.fn().mockRejectedValueOnce('Not allowed').mockResolvedValueOnce(null),
    });
    render(<HelpMenu />);
    fireEvent.click(helpButton());
    fireEvent.click(screen.getAllByRole('link')[0]!);
    await settle();
    expect(bridge.calls).toEqual([{ cmd: 'plugin:opener|open_url', payload: { url: 'https://service.example/en/help' } }]);
    expect(popover()).not.toBeNull();
    expect(screen.getByRole('alert').textContent).toBe('Could not open the link. Please try again.');

    fireEvent.click(screen.getAllByRole('link')[0]!);
    await settle();
    expect(popover()).toBeNull();
    expect(document.activeElement).toBe(helpButton());
  });
});
