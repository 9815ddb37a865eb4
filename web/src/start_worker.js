// The conversion worker: started by boot.js, inline at the head of the
// page, from its script in the page (or here when the page has no such
// boot script).

import { started } from './boot.js';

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
