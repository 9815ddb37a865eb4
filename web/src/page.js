// The page: starts the conversion worker first of all, takes files from
// the pickers, a picked folder or a drop from the first paint on, and hands
// them to the list of files. A file given before the core is ready waits in
// the worker's queue.

// First: the worker starts before the other modules are even set up.
import { createdAt, listen, worker } from './start_worker.js';
import { nextFrame, spend, timeLeft } from './frame.js';
import { Files } from './list.js';

/**
 * @import { CodePage, ConvertJob, Encoding, ProgressMessage, ResultMessage,
 *   StaleMessage, WorkerMessage, WorkerRequest } from './types'
 * @import { Stats } from './list.js'
 */

/** @type {Record<Encoding, CodePage>} */
const CODE_PAGES = { gbk: 936, big5: 950 };

/**
 * What the page measures, for its tests and benchmark.
 * @typedef {Stats & { workerCreatedAt: number, readyAt: number | null,
 *   workerReadyMs: number | null }} PageStats
 */

/** @type {PageStats} */
const stats = {
  workerCreatedAt: createdAt,
  readyAt: null,
  workerReadyMs: null,
  listedAt: null,
  conversions: [],
};
/** @type {{ pelorinStats?: PageStats }} */ (/** @type {unknown} */ (window)).pelorinStats = stats;

/**
 * @typedef {object} Job
 * @property {(message: ResultMessage) => void} done
 * @property {(message: ProgressMessage) => void} progress
 */
/** @type {Map<number, Job>} */
const jobs = new Map();
let nextId = 1;
let ready = false;
/** @type {Files | null} */
let list = null;
/** @type {{ file: File, path: string }[][]} */
const early = [];

/**
 * Runs `action` once the document is parsed.
 * @param {() => void} action
 */
function whenParsed(action) {
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', action, { once: true });
  } else {
    action();
  }
}

/** @param {MessageEvent<WorkerMessage>} event */
function heard(event) {
  const message = event.data;
  if (message.type === 'ready') {
    stats.readyAt = performance.now();
    stats.workerReadyMs = message.readyMs;
    ready = true;
    whenParsed(() => {
      document.body.dataset.ready = 'true';
      list?.coreReady();
    });
    return;
  }
  if (message.type === 'failed') {
    whenParsed(() => showStartFailure(message.message));
    return;
  }
  if (message.type === 'progress') {
    jobs.get(message.id)?.progress(message);
    return;
  }
  if (message.type === 'stale') {
    const asked = questions.get(message.id);
    questions.delete(message.id);
    asked?.(message);
    return;
  }
  for (const result of message.results) {
    const job = jobs.get(result.id);
    if (!job) continue;
    jobs.delete(result.id);
    job.done(result);
  }
}
/** @param {ErrorEvent} event */
function failed(event) {
  event.preventDefault();
  whenParsed(() => showStartFailure(event.message || 'unknown error'));
}
listen(heard, failed);

/** @param {string} message */
function showStartFailure(message) {
  const status = document.getElementById('status');
  if (status) status.textContent = `The converter could not start: ${message}`;
}

/**
 * Has the worker convert a file.
 * @param {Blob | ArrayBuffer} file read by the worker itself, or the bytes
 *   already read
 * @param {number} key the file in the list
 * @param {Encoding} encoding
 * @param {(message: ProgressMessage) => void} progress
 * @returns {Promise<ResultMessage>}
 */
function convert(file, key, encoding, progress) {
  const sent = sentEarly.get(file);
  if (sent) {
    sentEarly.delete(file);
    if (sent.key === key && sent.encoding === encoding) {
      sent.progress.push(progress);
      return sent.result;
    }
  }
  return send(file, key, encoding, progress);
}

/**
 * Sends the worker a job.
 * @param {Blob | ArrayBuffer} file
 * @param {number} key
 * @param {Encoding} encoding
 * @param {(message: ProgressMessage) => void} progress
 * @returns {Promise<ResultMessage>}
 */
function send(file, key, encoding, progress) {
  const id = nextId++;
  return new Promise((done) => {
    jobs.set(id, { done, progress });
    if (outbox.length === 0) queueMicrotask(sendJobs);
    outbox.push({ id, key, file, codePage: CODE_PAGES[encoding], encoding });
  });
}

/**
 * The jobs not yet sent, in order. They go to the worker a few to a
 * message, for a share of each frame: the browser looks up each file on the
 * disk as it sends it, which for a thousand files picked at once would hold
 * the page for a while. The share is larger than the cards' (list.js): the
 * worker waiting for files costs more than cards drawn a frame later.
 * @type {ConvertJob[]}
 */
const outbox = [];
const JOBS_PER_MESSAGE = 1;
const SEND_BUDGET_MS = 8;

function sendJobs() {
  if (outbox.length === 0) return;
  const begun = performance.now();
  const budget = timeLeft('send', SEND_BUDGET_MS);
  do {
    /** @type {WorkerRequest} */
    const request = { type: 'convert', jobs: outbox.splice(0, JOBS_PER_MESSAGE) };
    worker.postMessage(request);
  } while (outbox.length > 0 && performance.now() - begun < budget);
  spend('send', performance.now() - begun);
  if (outbox.length > 0) nextFrame(sendJobs);
}

/**
 * The questions asked of the worker's pool, by id.
 * @type {Map<number, (message: StaleMessage) => void>}
 */
const questions = new Map();

/**
 * Asks the worker which of the files `keys` its pool would now read
 * otherwise than at their last conversion.
 * @param {number[]} keys
 * @returns {Promise<StaleMessage>}
 */
function stale(keys) {
  const id = nextId++;
  return new Promise((answered) => {
    questions.set(id, answered);
    /** @type {WorkerRequest} */
    const request = { type: 'stale', id, keys };
    worker.postMessage(request);
  });
}

/** The list was cleared: the worker drops its jobs, which never answer. */
function resetPool() {
  jobs.clear();
  questions.clear();
  outbox.length = 0;
  /** @type {WorkerRequest} */
  const request = { type: 'reset' };
  worker.postMessage(request);
}

/** The encoding that the page's select starts with (index.html). */
const FIRST_ENCODING = 'gbk';

/**
 * The jobs sent for files picked before the list was made, by file. The
 * list, once made, numbers those files from 1 in the order they came and
 * converts them in its encoding: a file converted so, as it was sent, takes
 * the result of the job sent (the others are converted again).
 * @type {Map<Blob | ArrayBuffer, { key: number, encoding: Encoding, result: Promise<ResultMessage>,
 *   progress: ((message: ProgressMessage) => void)[] }>}
 */
const sentEarly = new Map();
let earlyKeys = 0;

/** @param {{ file: File, path: string }[]} files */
function take(files) {
  if (list) {
    list.add(files);
    return;
  }
  early.push(files);
  // Sent at once: the worker reads the file while its core starts, and
  // converts it as soon as the core is ready, the page still being parsed
  // and laid out for the first time.
  for (const { file } of files) {
    const key = ++earlyKeys;
    /** @type {((message: ProgressMessage) => void)[]} */
    const progress = [];
    const result = send(file, key, FIRST_ENCODING, (message) => {
      for (const told of progress) told(message);
    });
    sentEarly.set(file, { key, encoding: FIRST_ENCODING, result, progress });
  }
}

/**
 * @param {FileList} files
 * @param {boolean} onlyXqf
 */
function fromFileList(files, onlyXqf) {
  return Array.from(files)
    .filter((f) => !onlyXqf || /\.xqf$/i.test(f.name))
    .map((f) => ({ file: f, path: f.webkitRelativePath || f.name }));
}

// The pickers, through the document: they work as soon as they are drawn.
document.addEventListener(
  'change',
  (event) => {
    const input = event.target;
    if (!(input instanceof HTMLInputElement) || !input.files) return;
    if (input.id !== 'files' && input.id !== 'folder') return;
    take(fromFileList(input.files, input.id === 'folder'));
    input.value = '';
  },
  true,
);

/**
 * The .xqf files of a dropped folder, read recursively, in name order; a
 * dropped file is taken as it is.
 * @param {FileSystemEntry} entry
 * @param {string} path the folders above it
 * @param {{ file: File, path: string }[]} out
 * @returns {Promise<void>}
 */
function readEntry(entry, path, out) {
  if (entry.isFile) {
    return new Promise((resolve) => {
      /** @type {FileSystemFileEntry} */ (entry).file(
        (file) => {
          if (path === '' || /\.xqf$/i.test(file.name)) out.push({ file, path: path + file.name });
          resolve();
        },
        () => resolve(),
      );
    });
  }
  const reader = /** @type {FileSystemDirectoryEntry} */ (entry).createReader();
  return new Promise((resolve) => {
    /** @type {FileSystemEntry[]} */
    let all = [];
    const next = () => {
      reader.readEntries(
        (batch) => {
          if (batch.length === 0) {
            all.sort((a, b) => (a.name < b.name ? -1 : 1));
            void Promise.all(all.map((e) => readEntry(e, `${path}${entry.name}/`, out))).then(() =>
              resolve(),
            );
            return;
          }
          all = all.concat(Array.from(batch));
          next();
        },
        () => resolve(),
      );
    };
    next();
  });
}

/** @param {boolean} over */
function markDrop(over) {
  document.getElementById('drop')?.classList.toggle('over', over);
}

for (const type of ['dragenter', 'dragover']) {
  document.addEventListener(type, (event) => {
    event.preventDefault();
    markDrop(true);
  });
}
document.addEventListener('dragleave', (event) => {
  if (!event.relatedTarget) markDrop(false);
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  markDrop(false);
  const transfer = event.dataTransfer;
  if (!transfer) return;
  /** @type {FileSystemEntry[]} */
  const entries = [];
  for (const item of Array.from(transfer.items ?? [])) {
    const entry = item.webkitGetAsEntry?.();
    if (entry) entries.push(entry);
  }
  if (entries.length === 0) {
    take(fromFileList(transfer.files, false));
    return;
  }
  /** @type {{ file: File, path: string }[]} */
  const out = [];
  void Promise.all(entries.map((e) => readEntry(e, '', out))).then(() => take(out));
});

/**
 * @template {HTMLElement} T
 * @param {string} id
 * @param {new () => T} type
 * @returns {T}
 */
function element(id, type) {
  const node = document.getElementById(id);
  if (!(node instanceof type)) throw new Error(`#${id} is missing`);
  return node;
}

whenParsed(() => {
  document.body.dataset.ready = String(ready);
  list = new Files(
    {
      results: element('results', HTMLElement),
      encoding: element('encoding', HTMLSelectElement),
      status: element('status', HTMLElement),
      downloadAll: element('download-all', HTMLButtonElement),
      clear: element('clear', HTMLButtonElement),
      onlyProblems: element('only-problems', HTMLInputElement),
      downloadNote: element('download-note', HTMLElement),
    },
    { convert, resetPool, stale },
    stats,
    () => ready,
  );
  for (const files of early.splice(0)) list.add(files);
  sentEarly.clear();
});
