// Bundles the page's start-up module graph (ui/app.js and everything it imports) into one
// minified classic script, so the window fetches and parses one script instead of a score of
// modules. The wallet core and the cryptography stay separate modules: they load only when a
// wallet operation first needs them (a dynamic import works from a classic script too), and the
// wallet worker loads them too.
//
// The bundle is a plain script at the end of the body, not a module: the parser runs it as it
// reaches it, so the dashboard is wired and filled before the window's first layout and paint.
// A module script is deferred, and WebKit lays out and paints the whole page once before it runs
// one: the dashboard would first show empty, and the start-up would pay for two paints.
//
//   node scripts/bundle-page.mjs <out-dir>
// writes <out-dir>/app.bundle.js and <out-dir>/index.html (ui/index.html loading the bundle).
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const UI = resolve(dirname(fileURLToPath(import.meta.url)), '../ui');
const out = resolve(process.argv[2] ?? join(UI, '../build/page'));
const BUNDLE = 'app.bundle.js';

// Modules that stay files of their own, imported from the bundle by their path below ui/.
// The bundle sits at the top of ui/, so that path is also its address relative to the bundle.
// Matched against the path below ui/: the page's own screens/wallet/ belong in the bundle.
// The core's other files are reached only through core/wallet.js; its pure helpers that the
// page imports directly (the address codec, exact integers) are small and go into the bundle too.
const SEPARATE = [/^core\/wallet\.js$/, /^crypto-bundle\.js$/];

const keepSeparate = {
  name: 'keep-separate',
  setup(build) {
    build.onResolve({ filter: /^\.\.?\// }, (args) => {
      const file = resolve(args.resolveDir, args.path);
      if (!SEPARATE.some((re) => re.test(relative(UI, file)))) return undefined;
      return { path: `./${relative(UI, file)}`, external: true };
    });
  },
};

mkdirSync(out, { recursive: true });
await esbuild.build({
  entryPoints: [join(UI, 'app.js')],
  bundle: true,
  format: 'iife',
  target: 'es2022',
  // What a module would be: strict throughout.
  banner: { js: '"use strict";' },
  // The one module-only expression the page uses: the base for the wallet worker's address. The
  // bundle sits at the top of the page folder, where the document does.
  define: { 'import.meta.url': 'document.baseURI' },
  minify: true,
  legalComments: 'none',
  outfile: join(out, BUNDLE),
  plugins: [keepSeparate],
  logLevel: 'warning',
});

const html = readFileSync(join(UI, 'index.html'), 'utf8');
const tag = /<script type="module" src="app\.js"><\/script>\n?/;
if (!tag.test(html)) throw new Error('ui/index.html no longer loads app.js as a module');
if ((html.match(/<\/body>/g) || []).length !== 1) throw new Error('ui/index.html must have one </body>');
writeFileSync(join(out, 'index.html'), html.replace(tag, '').replace('</body>', `<script src="${BUNDLE}"></script>\n</body>`));
