// The conversion worker: one core converts each file that the page sends,
// in order, and learns from each what may read another better (its pool,
// which the page's Clear resets); the document reader reads the result's
// texts and hints, so that the page gets them ready to show.

import createCore from 'pelorin:core';
import wasmBase64 from 'pelorin:wasm';
import { Core } from './core.js';
import { isDocument, read } from './document.js';

/** @import { ConvertJob, WorkerMessage, WorkerRequest } from './types' */

/**
 * The worker's side of the messages.
 * @typedef {object} WorkerScope
 * @property {(message: WorkerMessage, transfer?: Transferable[]) => void} postMessage
 * @property {((event: MessageEvent<WorkerRequest>) => void) | null} onmessage
 */

const scope = /** @type {WorkerScope} */ (/** @type {unknown} */ (globalThis));

/**
 * Runs once what each conversion runs for the first time (the core's
 * tables, the reader's decoders and code), on nothing, while the page
 * waits for a file.
 * @param {Core} core
 */
function warmUp(core) {
  core.convert(new Uint8Array(0), 936);
  const text = '[DhtmlXQ]\r\n[DhtmlXQ_title]\xD6\xD0\xC5\xDA[/DhtmlXQ_title]\r\n[/DhtmlXQ]\r\n';
  const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
  read(bytes, 'gbk');
  read(bytes, 'big5');
}

/**
 * The core's WebAssembly, which the build put in deflated (zlib) and as
 * base64: base64 of the module as it is gzips a fifth worse, and is twice
 * as long a text for the page and the worker to parse.
 * @returns {Promise<Uint8Array>}
 */
async function wasmBinary() {
  const packed = fromBase64(wasmBase64);
  if (typeof DecompressionStream !== 'function') {
    const { unzlibSync } = await import('./unzlib.js');
    return unzlibSync(packed);
  }
  const inflated = new Blob([/** @type {Uint8Array<ArrayBuffer>} */ (packed)])
    .stream()
    .pipeThrough(new DecompressionStream('deflate'));
  return new Uint8Array(await new Response(inflated).arrayBuffer());
}

/**
 * The bytes of `base64`: by the platform where it decodes base64 itself (a
 * loop over 100 KB costs several milliseconds before it is optimised).
 * @param {string} base64
 * @returns {Uint8Array}
 */
function fromBase64(base64) {
  const native = /** @type {{ fromBase64?: (text: string) => Uint8Array }} */ (
    /** @type {unknown} */ (Uint8Array)
  ).fromBase64;
  if (native) return native(base64);
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

/**
 * The result of a job that gave no output: the file could not be read, or
 * the conversion failed in the page's own code (`error`).
 * @param {ConvertJob} job
 * @param {{ unreadable?: boolean, error?: string }} what
 * @returns {WorkerMessage}
 */
function noOutput(job, what) {
  return {
    type: 'result',
    id: job.id,
    status: 0,
    output: new ArrayBuffer(0),
    summary: null,
    unreadable: what.unreadable ?? false,
    error: what.error ?? null,
    input: null,
    judgement: null,
    generation: 0,
    convertMs: 0,
  };
}

/**
 * Converts one file: it is read here, while the core may still be starting,
 * and converted once the core has started, in the order of the jobs.
 * @param {ConvertJob} job
 * @param {Promise<Uint8Array | null>} bytes
 */
async function run(job, bytes) {
  const core = await started;
  const file = await bytes;
  if (job.id <= dropBefore) return;
  if (!file) {
    scope.postMessage(noOutput(job, { unreadable: true }));
    return;
  }
  const begun = performance.now();
  const result = core.convert(file, job.codePage, (written) =>
    scope.postMessage({ type: 'progress', id: job.id, written }),
  );
  const convertMs = performance.now() - begun;
  if (result.status === 2) {
    scope.postMessage(noOutput(job, { error: 'out of memory' }));
    return;
  }
  const summary = isDocument(result.output) ? read(result.output, job.encoding) : null;
  const output = /** @type {ArrayBuffer} */ (result.output.buffer);
  const input = /** @type {ArrayBuffer} */ (file.buffer);
  scope.postMessage(
    {
      type: 'result',
      id: job.id,
      status: result.status,
      output,
      summary,
      unreadable: false,
      error: null,
      input,
      judgement: result.judgement,
      generation: result.generation,
      convertMs,
    },
    [output, input],
  );
}

/**
 * The jobs not yet converted, in order, each with its file's bytes once
 * their reading has begun.
 * @type {{ job: ConvertJob, bytes: Promise<Uint8Array | null> | null }[]}
 */
const waiting = [];
/** Files read ahead of the conversion: enough to keep the core busy. */
const READ_AHEAD = 4;
let running = false;
/** Jobs up to this one were dropped by a reset: they are not converted. */
let dropBefore = 0;
/** The highest job id seen. */
let lastJob = 0;

const started = wasmBinary().then((binary) => Core.start(createCore, { wasmBinary: binary }));
started.then(
  (core) => {
    // The time since the worker's own start: its share of the page's wait.
    scope.postMessage({ type: 'ready', readyMs: performance.now() });
    // A file that is waiting already pays for the first time itself.
    if (waiting.length === 0) warmUp(core);
  },
  (error) => scope.postMessage({ type: 'failed', message: String(error) }),
);

function readAhead() {
  for (const entry of waiting.slice(0, READ_AHEAD)) {
    entry.bytes ??= entry.job.file.arrayBuffer().then(
      (buffer) => new Uint8Array(buffer),
      () => null,
    );
  }
}

/** Converts the waiting jobs in order; a job that fails still answers. */
async function convertWaiting() {
  running = true;
  while (waiting.length > 0) {
    readAhead();
    const { job, bytes } = waiting[0];
    try {
      await run(job, /** @type {Promise<Uint8Array | null>} */ (bytes));
    } catch (error) {
      scope.postMessage(noOutput(job, { error: String(error) }));
    }
    waiting.shift();
  }
  running = false;
}

/**
 * Drops the jobs given so far and makes the core forget what it learned:
 * the list was cleared. A dropped job does not answer.
 */
function reset() {
  dropBefore = lastJob;
  waiting.splice(running ? 1 : 0);
  void started.then((core) => core.resetPool());
}

/** @param {MessageEvent<WorkerRequest>} event */
scope.onmessage = (event) => {
  const request = event.data;
  if (request.type === 'reset') {
    reset();
    return;
  }
  lastJob = Math.max(lastJob, request.id);
  waiting.push({ job: request, bytes: null });
  readAhead();
  if (!running) void convertWaiting();
};
