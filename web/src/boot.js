// The worker's thread and the core's compile, started first of all: the
// build puts this script inline at the head of index.html, before the
// page's script, which is large and takes a while to load and parse. A
// worker's start waits for turns of the page's main thread, which that
// script and the page's first layout keep busy; started here, the thread is
// up by the time the page's script sends the worker its code
// (start_worker.js). The core's WebAssembly is compiled here meanwhile, on
// the browser's own threads, and handed to the worker compiled: the worker's
// thread itself starts late (a while after its creation, longer under load),
// and then has only its script to run before the core is ready.

import wasmBase64 from 'pelorin:wasm';

/**
 * @import { CoreRequest } from './types'
 */

/**
 * The worker as started, on the page's window.
 * @typedef {object} StartedWorker
 * @property {Worker} worker
 * @property {number} createdAt when it was created, on the page's clock
 */

/**
 * The worker's code until it has its own: the first text that it is sent is
 * its script, which it runs at once in its global scope (the script sets the
 * worker's own handler); what comes before it (the core) is handed to that
 * handler then. Run from the text itself: a blob URL of it would make the
 * browser's process hold the script and hand it back.
 */
const WAITING = `const early = [];
onmessage = (event) => {
  if (typeof event.data !== 'string') {
    early.push(event);
    return;
  }
  onmessage = null;
  (0, eval)(event.data);
  for (const held of early.splice(0)) onmessage(held);
};`;

/**
 * The bytes of `base64`: by the platform where it decodes base64 itself (a
 * loop over 100 KB costs several milliseconds before it is optimised).
 * @param {string} base64
 * @returns {Uint8Array<ArrayBuffer>}
 */
function fromBase64(base64) {
  const native = /** @type {{ fromBase64?: (text: string) => Uint8Array<ArrayBuffer> }} */ (
    /** @type {unknown} */ (Uint8Array)
  ).fromBase64;
  if (native) return native(base64);
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

/**
 * Compiles the core's WebAssembly, from the text that the build put in (the
 * module deflated by zlib, in base64: base64 of the module as it is gzips a
 * fifth worse), and sends it to `worker` compiled. The browser compiles it
 * as it inflates, on threads of its own. Without DecompressionStream, the
 * worker gets the deflated bytes, and inflates and compiles them itself.
 * @param {Worker} worker
 */
function sendCore(worker) {
  /** @param {CoreRequest} request */
  const send = (request) => worker.postMessage(request);
  const packed = fromBase64(wasmBase64);
  if (typeof DecompressionStream !== 'function') {
    send({ type: 'core', packed });
    return;
  }
  const inflated = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate'));
  const wasm = new Response(inflated, { headers: { 'Content-Type': 'application/wasm' } });
  const compiled =
    typeof WebAssembly.compileStreaming === 'function'
      ? WebAssembly.compileStreaming(wasm)
      : wasm.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
  compiled.then(
    (module) => send({ type: 'core', module }),
    (error) => send({ type: 'core', error: String(error) }),
  );
}

const createdAt = performance.now();
const worker = new Worker(URL.createObjectURL(new Blob([WAITING], { type: 'text/javascript' })));
/** @type {StartedWorker} */
const started = { createdAt, worker };
/** @type {{ pelorinWorker?: StartedWorker }} */ (
  /** @type {unknown} */ (globalThis)
).pelorinWorker = started;
sendCore(worker);
