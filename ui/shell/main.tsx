// startUp must stay the first import: the PDF engine's module code needs Promise.withResolvers.
import './startUp';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { crashReportErrorHandler } from '../diagnostics/crashReports';
import { App } from './App';
import { UpdateProvider } from './updates/UpdateProvider';

const rootElement = document.getElementById('root');
if (rootElement) {
  createRoot(rootElement, {
    onUncaughtError: crashReportErrorHandler,
    onCaughtError: crashReportErrorHandler,
    onRecoverableError: crashReportErrorHandler,
  }).render(
    <StrictMode>
      <UpdateProvider>
        <App />
      </UpdateProvider>
    </StrictMode>,
  );
}
