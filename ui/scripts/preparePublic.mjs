// Fills the generated part of public/ before Vite copies it into the build.
import './pdfjsData.mjs';
import './fallbackFonts.mjs';
import './icons.mjs';
