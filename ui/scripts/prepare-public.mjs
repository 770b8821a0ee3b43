// Fills the generated part of public/ before Vite copies it into the build.
import './pdfjs-data.mjs';
import './fallback-fonts.mjs';
import './icons.mjs';
