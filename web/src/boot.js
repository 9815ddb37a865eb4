// The worker's thread, started first of all: the build puts this script
// inline at the head of index.html, before the page's script, which takes
// a while to load and parse. The worker's whole script is in the page too,
// just above, as the text of a script element that the browser does not
// run (`WORKER_SOURCE_ID`): the worker starts from a blob URL of that text
// and runs it at once, with nothing to wait for from the page. What the
// worker says before the page's script listens is kept for it
// (start_worker.js). The page's script includes this module too, which
// then finds the worker already started.

/**
 * The worker as started, on the page's window.
 * @typedef {object} StartedWorker
 * @property {Worker} worker
 * @property {number} createdAt when it was created, on the page's clock
 * @property {(MessageEvent | ErrorEvent)[]} heard what the worker said
 *   before the page's script listened, in order
 */

/** The element that holds the worker's script. */
export const WORKER_SOURCE_ID = 'pelorin-worker';

const scope = /** @type {{ pelorinWorker?: StartedWorker }} */ (
  /** @type {unknown} */ (globalThis)
);

if (!scope.pelorinWorker) {
  const source = document.getElementById(WORKER_SOURCE_ID)?.textContent;
  if (!source) throw new Error(`the page has no #${WORKER_SOURCE_ID}`);
  const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
  /** @type {StartedWorker} */
  const started = { createdAt: performance.now(), worker, heard: [] };
  worker.onmessage = (event) => started.heard.push(event);
  worker.onerror = (event) => {
    event.preventDefault();
    started.heard.push(event);
  };
  scope.pelorinWorker = started;
}

/** The worker, started by this module's first run. */
export const started = /** @type {StartedWorker} */ (scope.pelorinWorker);
