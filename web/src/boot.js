// The worker's thread, started first of all: the build puts this script
// inline at the head of index.html, before the core's compile (boot_core.js,
// loaded async) and the page's script, which is large and takes a while to
// load and parse. A worker's start waits for turns of the page's main
// thread, which that script and the page's first layout keep busy; started
// here, the thread is up by the time the page's script sends the worker its
// code (start_worker.js).

/** @import { StartedWorker } from './types' */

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

const createdAt = performance.now();
const worker = new Worker(URL.createObjectURL(new Blob([WAITING], { type: 'text/javascript' })));
/** @type {StartedWorker} */
const started = { createdAt, worker };
/** @type {{ pelorinWorker?: StartedWorker }} */ (
  /** @type {unknown} */ (globalThis)
).pelorinWorker = started;
