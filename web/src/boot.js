// The worker's start: the build bundles this module with the worker's whole
// script (`pelorin:worker-script`, as text) into worker.js, which the page
// loads first of all. The worker starts from a blob URL of that text and
// runs it at once, with nothing to wait for from the page. What the worker
// says before the page's script listens is kept for it (start_worker.js).

import source from 'pelorin:worker-script';

/** @import { StartedWorker } from './types' */

const scope = /** @type {{ pelorinWorker?: StartedWorker }} */ (
  /** @type {unknown} */ (globalThis)
);

const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
/** @type {StartedWorker} */
const started = { createdAt: performance.now(), worker, heard: [] };
/** @param {MessageEvent} event */
worker.onmessage = (event) => {
  started.heard.push(event);
};
/** @param {ErrorEvent} event */
worker.onerror = (event) => {
  event.preventDefault();
  started.heard.push(event);
};
scope.pelorinWorker = started;
