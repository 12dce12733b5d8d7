// Bundles the page runtime with PIXI and GSAP into one script, "zaltro.js", with the libraries'
// licence texts in its header. Usage: node build-runtime.mjs <output file>
import { build } from 'esbuild';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const nodeModules = path.join(here, '..', '..', '..', 'node_modules');
const output = process.argv[2];
if (!output) {
  console.error('usage: node build-runtime.mjs <output file>');
  process.exit(2);
}

function packageDirectory(name) {
  return path.join(nodeModules, name);
}

function licenceOf(name) {
  const directory = packageDirectory(name);
  const pkg = JSON.parse(readFileSync(path.join(directory, 'package.json'), 'utf8'));
  let text;
  try {
    text = readFileSync(path.join(directory, 'LICENSE'), 'utf8');
  } catch {
    // A package without a licence file carries its notice in its main source's header.
    const source = readFileSync(path.join(directory, 'gsap-core.js'), 'utf8');
    const notice = /\/\*![\s\S]*?\*\//.exec(source);
    text = (notice ? notice[0].replace(/^\/\*!|\*\/$/g, '') : '') + '\nLicence: ' + pkg.license;
  }
  return `${pkg.name} ${pkg.version}\n\n${text.trim()}`;
}

const banner = ['zaltro.js: the runtime of exported pages, with the libraries it bundles.',
  licenceOf('pixi.js'), licenceOf('gsap')]
  .map((part) => part.replace(/\*\//g, '* /'))
  .join('\n\n----------------------------------------------------------------\n\n');

await build({
  entryPoints: [path.join(here, 'zaltro-runtime.js')],
  bundle: true,
  format: 'iife',
  globalName: 'zaltro',
  minify: true,
  legalComments: 'none',
  target: 'es2020',
  banner: { js: '/*!\n' + banner + '\n*/' },
  outfile: output,
  logLevel: 'warning',
});
