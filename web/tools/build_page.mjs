// Assembles the page with esbuild: the worker's code (the core's module,
// its WebAssembly deflated and in base64, src/worker.js and what it
// imports) bundled into one script, whose text src/worker_boot.js runs;
// that, the worker's own script, as text in worker.js with src/boot.js,
// which starts the worker from it; the page's modules bundled into
// page.js; and the static files beside them.
//   node build_page.mjs --core pelorin_core.js --out DIR
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import { zlibAsync } from '@gfx/zopfli';
import * as esbuild from 'esbuild';

const webDir = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
/** @type {Record<string, string>} */
const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) {
  args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}
if (!args.core || !args.out) {
  console.error('usage: node build_page.mjs --core pelorin_core.js --out DIR');
  process.exit(2);
}
const fflateDir = path.join(webDir, 'node_modules', 'fflate');
if (!fs.existsSync(fflateDir)) {
  console.error(`${fflateDir} is missing: run "npm ci" in ${webDir}`);
  process.exit(1);
}

/**
 * A module that the build makes up: `pelorin:NAME` becomes `contents`.
 * @param {string} name
 * @param {() => esbuild.OnLoadResult} load
 * @returns {esbuild.Plugin}
 */
function madeUp(name, load) {
  return {
    name,
    setup(build) {
      build.onResolve({ filter: new RegExp(`^pelorin:${name}$`) }, () => ({
        path: name,
        namespace: 'pelorin',
      }));
      build.onLoad({ filter: new RegExp(`^${name}$`), namespace: 'pelorin' }, load);
    },
  };
}

/** @type {esbuild.BuildOptions} */
const common = {
  bundle: true,
  write: false,
  format: 'iife',
  platform: 'browser',
  target: ['chrome100', 'firefox100', 'safari15'],
  minify: true,
  legalComments: 'none',
  logLevel: 'warning',
};

// The core is Emscripten's CommonJS module; its node-only branches require
// node's modules, which a browser never reaches. Its WebAssembly goes in
// deflated and as base64, handed to the module at its start by the worker:
// left to itself, the module would fetch it. Zopfli's deflate, an ordinary
// zlib stream, is an eighth smaller than zlib's own at its best level.
const wasmFile = args.core.replace(/\.js$/, '.wasm');
const wasm = fs.readFileSync(wasmFile);
const deflated = Buffer.from(await zlibAsync(wasm, { numiterations: 15 }));
if (!zlib.inflateSync(deflated).equals(wasm)) throw new Error('the deflated core does not inflate');
const workerBuild = await esbuild.build({
  ...common,
  entryPoints: [path.join(webDir, 'src', 'worker.js')],
  external: ['fs', 'path'],
  plugins: [
    madeUp('core', () => ({
      contents: fs.readFileSync(args.core, 'utf8'),
      loader: 'js',
      resolveDir: path.dirname(path.resolve(args.core)),
    })),
    madeUp('wasm', () => ({
      contents: `export default ${JSON.stringify(deflated.toString('base64'))};`,
      loader: 'js',
    })),
  ],
});
/** @param {{ outputFiles?: esbuild.OutputFile[] }} result */
function output(result) {
  if (!result.outputFiles) throw new Error('esbuild wrote no output');
  return result.outputFiles[0];
}
// The worker's own script: src/worker_boot.js, which runs that code in a
// task of its own.
const workerBootBuild = await esbuild.build({
  ...common,
  entryPoints: [path.join(webDir, 'src', 'worker_boot.js')],
  plugins: [
    madeUp('worker-source', () => ({
      contents: `export default ${JSON.stringify(output(workerBuild).text)};`,
      loader: 'js',
    })),
  ],
});
const workerSource = output(workerBootBuild).text;

const fflateVersion = JSON.parse(
  fs.readFileSync(path.join(fflateDir, 'package.json'), 'utf8'),
).version;
const pageBuild = await esbuild.build({
  ...common,
  entryPoints: [path.join(webDir, 'src', 'page.js')],
  banner: {
    // The browser compiles all of it as it loads, on a thread of its own,
    // rather than each function on its first call (drawing the first card).
    js:
      '//# allFunctionsCalledOnLoad\n' +
      `/* Pelorin's page. Includes fflate ${fflateVersion}, MIT License: see fflate-LICENSE. */`,
  },
});

// The worker's own script and its start (src/boot.js), in worker.js.
const bootBuild = await esbuild.build({
  ...common,
  entryPoints: [path.join(webDir, 'src', 'boot.js')],
  plugins: [
    madeUp('worker-script', () => ({
      contents: `export default ${JSON.stringify(workerSource)};`,
      loader: 'js',
    })),
  ],
});

fs.rmSync(args.out, { recursive: true, force: true });
fs.mkdirSync(args.out, { recursive: true });
fs.writeFileSync(path.join(args.out, 'page.js'), output(pageBuild).contents);
fs.writeFileSync(path.join(args.out, 'worker.js'), output(bootBuild).contents);
for (const file of ['index.html', 'page.css']) {
  fs.copyFileSync(path.join(webDir, file), path.join(args.out, file));
}
fs.copyFileSync(path.join(fflateDir, 'LICENSE'), path.join(args.out, 'fflate-LICENSE'));
console.log(`page in ${args.out}`);
