// The benchmarks build their page scripts with the end-to-end tests' bundler:
// the interface's own Vite, so the production build carries nothing
// benchmark-only. Benchmark scripts are minified unless asked otherwise.
import { bundleEntry as bundle, publishing, scriptOf, uiDir } from '../e2e/browser/store-bundle.mjs';

export { publishing, scriptOf, uiDir };

export const bundleEntry = ({ minify = true, ...options }) => bundle({ minify, ...options });
