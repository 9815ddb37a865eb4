// The worker's thread, started first of all: the build puts this script
// inline at the head of index.html, before the page's script, which is
// large and takes a while to load and parse. A worker's start waits for
// turns of the page's main thread, which that script and the page's first
// layout keep busy; started here, the thread is up by the time the page's
// script sends the worker its code (start_worker.js). The page's script
// includes this module too, which then finds the worker already started.

/**
 * The worker as started, on the page's window.
 * @typedef {object} StartedWorker
 * @property {Worker} worker
 * @property {number} createdAt when it was created, on the page's clock
 */

/**
 * The worker's code until it has its own: the first message is its script,
 * which it runs at once in its global scope (the script sets the worker's
 * own handler). Run from the text itself: a blob URL of it would make the
 * browser's process hold the script and hand it back.
 */
const WAITING = `onmessage = (event) => {
  onmessage = null;
  (0, eval)(event.data);
};`;

const scope = /** @type {{ pelorinWorker?: StartedWorker }} */ (
  /** @type {unknown} */ (globalThis)
);

scope.pelorinWorker ??= {
  createdAt: performance.now(),
  worker: new Worker(URL.createObjectURL(new Blob([WAITING], { type: 'text/javascript' }))),
};

/** The worker, started by this module's first run. */
export const started = scope.pelorinWorker;
