// startUp must stay the first import: the PDF engine's module code needs Promise.withResolvers.
import { languageReady } from './startUp';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { crashReportErrorHandler } from '../diagnostics/crashReporting';
import { App } from './App';
import { UpdateProvider } from './updates/UpdateProvider';

const rootElement = document.getElementById('root');
if (rootElement) {
  const root = createRoot(rootElement, {
    onUncaughtError: crashReportErrorHandler,
    onCaughtError: crashReportErrorHandler,
    onRecoverableError: crashReportErrorHandler,
  });
  void languageReady.then(() =>
    root.render(
      <StrictMode>
        <UpdateProvider>
          <App />
        </UpdateProvider>
      </StrictMode>,
    ),
  );
}
