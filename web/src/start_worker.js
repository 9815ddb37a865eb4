// The conversion worker, as worker.js (boot.js) started it before the
// page's script loaded.

/** @import { StartedWorker } from './types' */

const scope = /** @type {{ pelorinWorker?: StartedWorker }} */ (
  /** @type {unknown} */ (globalThis)
);
if (!scope.pelorinWorker) throw new Error('the converter was not started: worker.js did not run');
const started = scope.pelorinWorker;

/** When the worker was created, on the page's clock. */
export const createdAt = started.createdAt;

export const worker = started.worker;

/**
 * Listens to the worker: first to what it said before.
 * @param {(event: MessageEvent) => void} onMessage
 * @param {(event: ErrorEvent) => void} onError
 */
export function listen(onMessage, onError) {
  worker.onmessage = onMessage;
  worker.onerror = onError;
  for (const event of started.heard.splice(0)) {
    if (event instanceof ErrorEvent) onError(event);
    else onMessage(event);
  }
}
