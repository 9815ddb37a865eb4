// The conversion worker, started from a blob URL (which works from file://
// too) as the first thing the page's script does: the core's start is the
// longest part of the page's own start.

import workerSource from 'pelorin:worker-source';

/** When the worker was created, on the page's clock. */
export const createdAt = performance.now();

export const worker = new Worker(
  URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' })),
);
