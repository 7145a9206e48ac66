import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';

// The build settings shared with the back end. The CMake build passes the file it writes from
// its cache variables; on its own the page takes the defaults in config/settings.json.
const settingsFile =
  process.env.KOLVA_SETTINGS_FILE ??
  fileURLToPath(new URL('../config/settings.json', import.meta.url));
const settings = JSON.parse(readFileSync(settingsFile, 'utf8'));

// The start page names its module script and style sheet with an explicit empty crossorigin
// value, the form the shell's start page has always had.
function explicitCrossorigin() {
  return {
    name: 'kolva-explicit-crossorigin',
    enforce: 'post',
    transformIndexHtml: {
      order: 'post',
      handler: (html) => html.replace(/ crossorigin(?=[ >])/g, ' crossorigin=""'),
    },
  };
}

export default defineConfig({
  plugins: [vue(), explicitCrossorigin()],
  define: {
    __KOLVA_SETTINGS__: JSON.stringify(settings),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The shell serves exactly what the build writes; no source maps or preload links.
    sourcemap: false,
  },
  server: {
    host: '127.0.0.1',
    port: 1420,
    strictPort: true,
  },
});
