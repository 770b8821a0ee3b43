// start-up must stay the first import: the PDF engine's module code needs Promise.withResolvers.
import './start-up';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { crashReportErrorHandler } from '../diagnostics/crash-reports';
import { App } from './App';
import { UpdateProvider } from './updates';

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
