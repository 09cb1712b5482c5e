// Bundles the page's start-up module graph (ui/app.js and everything it imports) into one
// minified ES module, so the window fetches and parses one script instead of a score of them
// before it can paint. The wallet core and the cryptography stay separate files: they load
// only when a wallet operation first needs them, and the wallet worker loads them too.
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
  format: 'esm',
  target: 'es2022',
  minify: true,
  legalComments: 'none',
  outfile: join(out, BUNDLE),
  plugins: [keepSeparate],
  logLevel: 'warning',
});

const html = readFileSync(join(UI, 'index.html'), 'utf8');
const tag = /<script type="module" src="app\.js"><\/script>/;
if (!tag.test(html)) throw new Error('ui/index.html no longer loads app.js as a module');
writeFileSync(join(out, 'index.html'), html.replace(tag, `<script type="module" src="${BUNDLE}"></script>`));
