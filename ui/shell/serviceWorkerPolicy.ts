import { isNativeHost } from '../host/platform';

// Inside the host every request must reach the host itself, so any worker left by an
// earlier build is removed; the page reloads once when such a worker controlled it.
async function removeServiceWorkers(container: ServiceWorkerContainer): Promise<void> {
  const registrations = await container.getRegistrations();
  await Promise.all(registrations.map((registration) => registration.unregister()));
  if (container.controller) window.location.reload();
}

async function registerServiceWorker(): Promise<void> {
  const { Workbox } = await import('workbox-window');
  const workbox = new Workbox('./sw.js', { scope: './', type: 'classic' });
  workbox.addEventListener('activated', (event) => {
    if (event.isUpdate || event.isExternal) window.location.reload();
  });
  await workbox.register({ immediate: true });
}

export function applyServiceWorkerPolicy(): void {
  if (typeof navigator === 'undefined' || !('serviceWorker' in navigator)) return;
  if (isNativeHost()) {
    // A failure here is left to the global crash-report handlers.
    void removeServiceWorkers(navigator.serviceWorker);
    return;
  }
  registerServiceWorker().catch(() => undefined);
}
