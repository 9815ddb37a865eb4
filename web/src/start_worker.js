// The conversion worker: started, with its core, by boot.js (inline at the
// head of the page) and given its code, as text that it runs, as the first
// thing the page's script does: the core's start is the longest part of the
// page's own start.

import workerSource from 'pelorin:worker-source';

/** @import { StartedWorker } from './types' */

const started = /** @type {{ pelorinWorker?: StartedWorker }} */ (
  /** @type {unknown} */ (globalThis)
).pelorinWorker;
if (!started) throw new Error('the worker was not started: index.html runs boot.js first');

/** When the worker was created, on the page's clock. */
export const createdAt = started.createdAt;

export const worker = started.worker;
worker.postMessage(workerSource);
