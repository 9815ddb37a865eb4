// Assembles the page: the static files of web/, the worker script (the core
// with the document reader and worker.js, as one string, so that the page
// can start the worker from a blob URL, opened from disk too) and the zip
// library from web/node_modules.
//   node build_page.mjs --core pelorin_core.js --out DIR
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const webDir = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) {
  args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}
if (!args.core || !args.out) {
  console.error('usage: node build_page.mjs --core pelorin_core.js --out DIR');
  process.exit(2);
}

const read = (file) => fs.readFileSync(file, 'utf8');
const zipLibrary = path.join(webDir, 'node_modules', 'fflate', 'umd', 'index.js');
if (!fs.existsSync(zipLibrary)) {
  console.error(`${zipLibrary} is missing: run "npm ci" in ${webDir}`);
  process.exit(1);
}

fs.rmSync(args.out, { recursive: true, force: true });
fs.mkdirSync(args.out, { recursive: true });
for (const file of ['index.html', 'page.css', 'page.js', 'document.js', 'board.js']) {
  fs.copyFileSync(path.join(webDir, file), path.join(args.out, file));
}
const zipLicense = path.join(webDir, 'node_modules', 'fflate', 'LICENSE');
fs.writeFileSync(path.join(args.out, 'fflate.js'),
    `/* fflate ${JSON.parse(read(path.join(webDir, 'node_modules', 'fflate', 'package.json'))).version}` +
    `, MIT License: see fflate-LICENSE */\n${read(zipLibrary)}`);
fs.copyFileSync(zipLicense, path.join(args.out, 'fflate-LICENSE'));
const workerSource = [read(args.core), read(path.join(webDir, 'document.js')),
                      read(path.join(webDir, 'worker.js'))].join('\n;\n');
// Loaded in the page's head, so that the worker starts while the rest of the
// page loads; its messages wait in a queue until page.js takes them.
fs.writeFileSync(path.join(args.out, 'core-worker.js'),
    '// The conversion worker: the core (WebAssembly inside), the document reader\n' +
    '// and the worker\'s own script, started from a blob URL (from disk too).\n' +
    `var PELORIN_WORKER_SOURCE = ${JSON.stringify(workerSource)};\n` +
    `var PELORIN_WORKER = (function () {
  var createdAt = performance.now();
  var worker = new Worker(URL.createObjectURL(
      new Blob([PELORIN_WORKER_SOURCE], { type: 'text/javascript' })));
  worker.createdAt = createdAt;
  worker.early = [];
  worker.onmessage = function (event) {
    event.receivedAt = performance.now();
    worker.early.push(event);
  };
  return worker;
})();
`);
console.log(`page in ${args.out}`);
