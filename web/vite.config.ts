/// <reference types="vitest/config" />
import { defineConfig } from 'vite';

// The window host embeds dist/ under fixed names, so nothing may carry a hash,
// and the page runs under a policy that forbids inline script.
export default defineConfig({
  base: './',
  // The cloud's web interface named in the pairing text: a setting of the
  // installation, given at build time.
  define: { __WENU_CLOUD_WEB__: JSON.stringify(process.env.WENU_CLOUD_WEB ?? 'app.wenu.de') },
  esbuild: { jsx: 'automatic' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        entryFileNames: 'assets/index.js',
        chunkFileNames: 'assets/[name].js',
        assetFileNames: (asset) =>
          asset.names.some((n) => n.endsWith('.css'))
            ? 'assets/index.css'
            : 'assets/[name][extname]',
        inlineDynamicImports: true,
      },
    },
  },
  test: {
    include: ['tests/unit/**/*.test.ts'],
    environment: 'node',
    reporters: ['default', ['./tests/summary-reporter.ts', { label: 'unit' }]],
  },
});
