// startUp must stay the first import: the PDF engine's module code needs Promise.withResolvers.
import './startUp';
import './page.css';
import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { crashReportErrorHandler } from '../diagnostics/crashReports';
import { App } from './App';
import { UpdateProvider } from './updates/UpdateProvider';

const rootElement = document.getElementById('root');
if (rootElement) {
  const root = createRoot(rootElement, {
    onUncaughtError: crashReportErrorHandler,
    onCaughtError: crashReportErrorHandler,
    onRecoverableError: crashReportErrorHandler,
  });
  // Rendered while the main script runs: left to React's scheduler, the first
  // render waits for a task of its own, after the page has painted itself empty.
  flushSync(() =>
    root.render(
      <StrictMode>
        <UpdateProvider>
          <App />
        </UpdateProvider>
      </StrictMode>,
    ),
  );
  performance.mark('tervalon:library rendered');
}
