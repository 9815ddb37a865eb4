// The worker's own script, as boot.js starts it: it only keeps the
// messages that come and runs the worker's code (src/worker.js and what it
// imports, as text) in a task of its own. The page's messages to a worker
// wait, in the page, until the page has heard that the worker's script has
// run; a script that returns at once has the page hear it soon, before
// its first layout keeps it busy, so that the file picked meanwhile goes
// straight to the worker.

import source from 'pelorin:worker-source';

/**
 * The worker's side of the messages.
 * @typedef {object} WorkerScope
 * @property {((event: MessageEvent) => void) | null} onmessage
 */

const scope = /** @type {WorkerScope} */ (/** @type {unknown} */ (globalThis));

/** @type {MessageEvent[]} */
const held = [];
/** @param {MessageEvent} event */
scope.onmessage = (event) => {
  held.push(event);
};
setTimeout(() => {
  (0, eval)(source);
  // The worker's code has set its own handler.
  for (const event of held) scope.onmessage?.(event);
});
