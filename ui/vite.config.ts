import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  // Page-relative URLs: the same build serves from the host's origin and from any folder of a web server.
  base: './',
  // The interface's build settings (VITE_TERVALON_*) sit with the host's, in configuration/
  // (.env.production there, or the build's environment); nothing is set by default.
  envDir: '../configuration',
  build: { outDir: 'dist', emptyOutDir: true, target: 'es2022', assetsInlineLimit: 0 },
  server: { host: '127.0.0.1', port: 5173, strictPort: true },
  test: {
    environment: 'jsdom',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**'],
  },
});
