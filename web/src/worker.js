// The conversion worker: the core converts each file that the page sends,
// and the document reader reads the result's texts and hints, so that the
// page gets them ready to show.

import createCore from 'pelorin:core';
import { Core } from './core.js';
import { isDocument, read } from './document.js';

/** @import { ConvertJob, WorkerMessage } from './types' */

/**
 * The worker's side of the messages.
 * @typedef {object} WorkerScope
 * @property {(message: WorkerMessage, transfer?: Transferable[]) => void} postMessage
 * @property {((event: MessageEvent<ConvertJob>) => void) | null} onmessage
 */

const scope = /** @type {WorkerScope} */ (/** @type {unknown} */ (globalThis));

const started = Core.start(createCore);
started.then(
  // The time since the worker's own start: its share of the page's wait.
  () => scope.postMessage({ type: 'ready', readyMs: performance.now() }),
  (error) => scope.postMessage({ type: 'failed', message: String(error) }),
);

// Jobs that arrive before the core is ready wait for it, in order.
/** @param {MessageEvent<ConvertJob>} event */
scope.onmessage = (event) => {
  const job = event.data;
  void started.then((core) => {
    const begun = performance.now();
    const result = core.convert(new Uint8Array(job.bytes), job.codePage, (written) =>
      scope.postMessage({ type: 'progress', id: job.id, written }),
    );
    const convertMs = performance.now() - begun;
    const summary = isDocument(result.output) ? read(result.output, job.encoding) : null;
    const output = /** @type {ArrayBuffer} */ (result.output.buffer);
    scope.postMessage(
      {
        type: 'result',
        id: job.id,
        status: result.status,
        output,
        summary,
        maskReading: result.maskReading,
        convertMs,
      },
      [output],
    );
  });
};
