// The core's WebAssembly, compiled while the worker's thread starts: a
// script of its own that index.html loads async, after boot.js, which
// started the worker. The browser compiles the module on
// threads of its own and it goes to the worker compiled: the worker's
// thread itself starts a while after its creation (longer under load), and
// then has only its script to run before the core is ready.

import wasmBase64 from 'pelorin:wasm';

/**
 * @import { CoreRequest, StartedWorker } from './types'
 */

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

const started = /** @type {{ pelorinWorker?: StartedWorker }} */ (
  /** @type {unknown} */ (globalThis)
).pelorinWorker;
if (started) sendCore(started.worker);
