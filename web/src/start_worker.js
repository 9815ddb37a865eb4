// The conversion worker: started by boot.js (inline at the head of the
// page, or here when the page has no such script) and given its code, as
// text that it runs, as the first thing the page's script does: the core's
// start is the longest part of the page's own start.

import { started } from './boot.js';
import workerSource from 'pelorin:worker-source';

/** When the worker was created, on the page's clock. */
export const createdAt = started.createdAt;

export const worker = started.worker;
worker.postMessage(workerSource);
