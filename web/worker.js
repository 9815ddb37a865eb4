// The conversion worker. The page builds it from the core (pelorin_core.js,
// which defines PelorinCore), document.js and this file, as one script.
// Messages in: {id, bytes (ArrayBuffer), codePage, encoding}. Messages out:
// {ready, readyMs}, {id, progress: bytes written}, and {id, status,
// output (ArrayBuffer), summary, convertMs}.
'use strict';

var corePromise = PelorinCore();
var chunks = [];
var written = 0;
var progressId = null;
var lastProgress = 0;

corePromise.then(function (core) {
  core.onChunk = function (view) {
    chunks.push(view.slice());
    written += view.length;
    // A large document reports its progress every few chunks.
    if (progressId !== null && written - lastProgress >= 4 << 20) {
      lastProgress = written;
      postMessage({ id: progressId, progress: written });
    }
  };
  // The time since the worker's own start: its share of the page's wait.
  postMessage({ ready: true, readyMs: performance.now() });
});

function convert(core, bytes, codePage, id) {
  chunks = [];
  written = 0;
  lastProgress = 0;
  progressId = id;
  var at = core._pelorin_alloc(bytes.length);
  if (at === 0) return { status: 2, output: new Uint8Array(0) };
  core.HEAPU8.set(bytes, at);
  var status = core._pelorin_convert(at, bytes.length, codePage);
  core._pelorin_free(at);
  progressId = null;
  var output = chunks.length === 1 ? chunks[0] : new Uint8Array(written);
  if (chunks.length > 1) {
    var offset = 0;
    chunks.forEach(function (c) { output.set(c, offset); offset += c.length; });
  }
  chunks = [];
  return { status: status, output: output };
}

self.onmessage = function (event) {
  var job = event.data;
  corePromise.then(function (core) {
    var started = performance.now();
    var result = convert(core, new Uint8Array(job.bytes), job.codePage, job.id);
    var convertMs = performance.now() - started;
    var summary = null;
    if (PelorinDocument.isDocument(result.output)) {
      summary = PelorinDocument.read(result.output, job.encoding);
    }
    postMessage({ id: job.id, status: result.status, output: result.output.buffer,
                  summary: summary, convertMs: convertMs }, [result.output.buffer]);
  });
};
