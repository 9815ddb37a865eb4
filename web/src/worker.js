// The conversion worker: one core converts each file that the page sends,
// in order, and learns from each what may read another better (its pool,
// which the page's Clear resets); the document reader reads the result's
// texts and hints, so that the page gets them ready to show.

import createCore from 'pelorin:core';
import wasmBase64 from 'pelorin:wasm';
import { Core } from './core.js';
import { isDocument, read } from './document.js';
import { sameBytes } from './text.js';

/**
 * @import { ConvertJob, Encoding, ResultMessage, Summary, WorkerMessage, WorkerRequest }
 *   from './types'
 */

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
 * The core's WebAssembly compiled, from the text that the build put in: the
 * module deflated (zlib) and in base64 (base64 of the module as it is gzips
 * a fifth worse, and is twice as long a text to parse). The browser
 * compiles it as it inflates, on threads of its own; without
 * DecompressionStream, fflate's inflater runs first.
 * @returns {Promise<WebAssembly.Module>}
 */
async function compileCore() {
  const packed = fromBase64(wasmBase64);
  if (typeof DecompressionStream !== 'function') {
    const { unzlibSync } = await import('./unzlib.js');
    return WebAssembly.compile(/** @type {Uint8Array<ArrayBuffer>} */ (unzlibSync(packed)));
  }
  const inflated = new Blob([/** @type {Uint8Array<ArrayBuffer>} */ (packed)])
    .stream()
    .pipeThrough(new DecompressionStream('deflate'));
  const wasm = new Response(inflated, { headers: { 'Content-Type': 'application/wasm' } });
  if (typeof WebAssembly.compileStreaming === 'function') {
    return WebAssembly.compileStreaming(wasm);
  }
  return WebAssembly.compile(await wasm.arrayBuffer());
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

// Begun before anything else, while the rest of the worker's script sets up.
const compiled = compileCore();

/**
 * The result of a job that gave no output: the file could not be read, or
 * the conversion failed in the page's own code (`error`).
 * @param {ConvertJob} job
 * @param {{ unreadable?: boolean, error?: string }} what
 * @returns {ResultMessage}
 */
function noOutput(job, what) {
  return {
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
 * @returns {Promise<ResultMessage | null>} null for a job dropped meanwhile
 */
async function run(job, bytes) {
  const core = await started;
  const file = await bytes;
  if (job.id <= dropBefore) return null;
  if (!file) return noOutput(job, { unreadable: true });
  if (file.length >= LARGE_FILE) {
    // It takes a while: the results before it go now, and the page says
    // that it is converting, then how much it has written.
    sendResults();
    scope.postMessage({ type: 'progress', id: job.id, written: 0 });
  }
  const begun = performance.now();
  const result = core.convert(file, job.codePage, (written) =>
    scope.postMessage({ type: 'progress', id: job.id, written }),
  );
  const convertMs = performance.now() - begun;
  if (result.status === 2) return noOutput(job, { error: 'out of memory' });
  core.keep(job.key);
  const summary = isDocument(result.output) ? summaryOf(job, result.output) : null;
  return {
    id: job.id,
    status: result.status,
    output: /** @type {ArrayBuffer} */ (result.output.buffer),
    summary,
    unreadable: false,
    error: null,
    input: /** @type {ArrayBuffer} */ (file.buffer),
    judgement: result.judgement,
    generation: result.generation,
    convertMs,
  };
}

/**
 * The last document of each file of the list, with its texts and hints, up
 * to a size: read again with what the other files taught, a file mostly
 * gives the same document, whose reading need not be repeated.
 * @type {Map<number, { output: Uint8Array, encoding: Encoding, summary: Summary }>}
 */
const lastRead = new Map();
const KEPT_DOCUMENT = 64 * 1024;

/**
 * The texts and hints of a job's document.
 * @param {ConvertJob} job
 * @param {Uint8Array} output
 * @returns {Summary}
 */
function summaryOf(job, output) {
  const last = lastRead.get(job.key);
  if (last && last.encoding === job.encoding && sameBytes(last.output, output)) return last.summary;
  const summary = read(output, job.encoding);
  if (output.length <= KEPT_DOCUMENT) {
    lastRead.set(job.key, { output: output.slice(), encoding: job.encoding, summary });
  } else {
    lastRead.delete(job.key);
  }
  return summary;
}

/**
 * The jobs not yet converted, in order, each with its file's bytes once
 * their reading has begun, and their size once read.
 * @type {{ job: ConvertJob, bytes: Promise<Uint8Array | null> | null, size: number }[]}
 */
const waiting = [];
/**
 * Files read ahead of the conversion, and their bytes at most: a file's
 * reading waits for the browser, and a thousand small files would
 * otherwise keep the core waiting in turn.
 */
const READ_AHEAD = 32;
const READ_AHEAD_BYTES = 32 << 20;
let running = false;
/** Jobs up to this one were dropped by a reset: they are not converted. */
let dropBefore = 0;
/** The highest job id seen. */
let lastJob = 0;

/**
 * The results not yet sent, and when the first of them was ready. They go
 * out together when nothing else waits, before a large file, or every
 * BATCH_MS while files keep converting: each message costs the page a turn.
 * @type {ResultMessage[]}
 */
const outbox = [];
let outboxSince = 0;
const BATCH_MS = 30;
/** A file from this size takes a while: the results before it go first. */
const LARGE_FILE = 1 << 20;

/** @param {ResultMessage} result */
function answer(result) {
  if (outbox.length === 0) outboxSince = performance.now();
  outbox.push(result);
  if (waiting.length > 1 && performance.now() - outboxSince < BATCH_MS) return;
  sendResults();
}

function sendResults() {
  if (outbox.length === 0) return;
  /** @type {Transferable[]} */
  const transfer = [];
  for (const { output, input } of outbox) {
    transfer.push(output);
    if (input) transfer.push(input);
  }
  scope.postMessage({ type: 'results', results: outbox.splice(0) }, transfer);
}

const started = compiled.then((module) =>
  Core.start(createCore, {
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then(
        (instance) => receive(instance, module),
        (error) => scope.postMessage({ type: 'failed', message: String(error) }),
      );
      return {};
    },
  }),
);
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
  let ahead = 0;
  for (const [i, entry] of waiting.entries()) {
    if (i >= READ_AHEAD || ahead >= READ_AHEAD_BYTES) break;
    entry.bytes ??= readFile(entry.job.file).then((bytes) => {
      entry.size = bytes?.length ?? 0;
      return bytes;
    });
    ahead += entry.size;
  }
}

/**
 * The bytes of a job's file: read from the disk, or those that the page
 * kept from its first reading.
 * @param {Blob | ArrayBuffer} file
 * @returns {Promise<Uint8Array | null>}
 */
function readFile(file) {
  if (file instanceof ArrayBuffer) return Promise.resolve(new Uint8Array(file));
  return file.arrayBuffer().then(
    (buffer) => new Uint8Array(buffer),
    () => null,
  );
}

/** Converts the waiting jobs in order; a job that fails still answers. */
async function convertWaiting() {
  running = true;
  while (waiting.length > 0) {
    readAhead();
    const { job, bytes } = waiting[0];
    /** @type {ResultMessage | null} */
    let result;
    try {
      result = await run(job, /** @type {Promise<Uint8Array | null>} */ (bytes));
    } catch (error) {
      result = noOutput(job, { error: String(error) });
    }
    if (result) answer(result);
    waiting.shift();
  }
  sendResults();
  running = false;
}

/**
 * Drops the jobs given so far and makes the core forget what it learned:
 * the list was cleared. A dropped job does not answer.
 */
function reset() {
  dropBefore = lastJob;
  lastRead.clear();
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
  if (request.type === 'stale') {
    const { id, keys } = request;
    void started.then((core) =>
      scope.postMessage({
        type: 'stale',
        id,
        keys: keys.filter((key) => core.readsOtherwise(key)),
        generation: core.generation(),
      }),
    );
    return;
  }
  for (const job of request.jobs) {
    lastJob = Math.max(lastJob, job.id);
    waiting.push({ job, bytes: null, size: 0 });
  }
  readAhead();
  if (!running) void convertWaiting();
};
