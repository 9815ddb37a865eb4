// The list of files: its state and every change to it. Each file is
// converted in its encoding by the worker's one core, and every result
// passes through `settle`, which gives the file its outcome; the views
// (view/list.js, view/file.js) draw the state. Files given together teach
// the core's pool: when it has learned more, the files it could not read
// well are converted again.

import { isDocument } from './document.js';
import { documentOutcome, failureOutcome, unreadableOutcome } from './outcome.js';
import { packDocuments, save } from './save.js';
import { decode, megabytes } from './text.js';
import { renderFile } from './view/file.js';
import { renderList } from './view/list.js';

/**
 * @import { Encoding, Judgement, Outcome, OutcomeKind, ProgressMessage,
 *   ResultMessage, Summary } from './types'
 * @import { Card } from './view/file.js'
 */

/** From this size a file shows that it is converting. */
export const LARGE_FILE = 1 << 20;
/** How often one file is converted again as the pool learns, at most. */
const MAX_REREADS = 4;

/**
 * Converts a file in the worker.
 * @callback Convert
 * @param {Blob} file
 * @param {Encoding} encoding
 * @param {(message: ProgressMessage) => void} onProgress
 * @returns {Promise<ResultMessage>}
 */

/**
 * What the page measures, for its tests and benchmark.
 * @typedef {object} Stats
 * @property {number | null} listedAt when the last file was listed
 * @property {{ name: string, bytes: number, convertMs: number,
 *   roundTripMs: number, shownAt: number }[]} conversions
 */

/**
 * A file's last conversion.
 * @typedef {object} Result
 * @property {Uint8Array} output the program's output, exactly
 * @property {Summary | null} summary the document's texts; null without one
 * @property {Encoding} encoding the encoding it was converted in
 * @property {Judgement | null} judgement the core's; null when the core had no say
 * @property {Outcome} outcome
 * @property {string} programText the program's message when it wrote no document
 */

/**
 * @typedef {object} Entry
 * @property {number} id
 * @property {File} file
 * @property {string} name
 * @property {string} path
 * @property {number} batch the files given at once share one; newer is higher
 * @property {number} index its place among them
 * @property {Encoding | null} encoding its own, or null to follow the page's
 * @property {ArrayBuffer} [kept] the file's bytes as the worker read them, for
 *   converting it again even when the file has gone from the disk
 * @property {number | null} job the conversion whose result it waits for
 * @property {string} progress what it says while it converts
 * @property {Result | null} result
 * @property {number} generation the pool's generation after its last conversion
 * @property {number} rereads how often the pool's growth converted it again
 * @property {Card | null} card its view's nodes
 */

/**
 * @typedef {object} Elements
 * @property {HTMLElement} results
 * @property {HTMLSelectElement} encoding
 * @property {HTMLElement} status
 * @property {HTMLButtonElement} downloadAll
 * @property {HTMLButtonElement} clear
 * @property {HTMLInputElement} onlyProblems
 * @property {HTMLElement} downloadNote
 */

export class Files {
  /**
   * @param {Elements} elements
   * @param {Convert} convert
   * @param {() => void} resetPool tells the worker that the list was cleared
   * @param {Stats} stats
   * @param {() => boolean} ready whether the core has started
   */
  constructor(elements, convert, resetPool, stats, ready) {
    this.elements = elements;
    this.convertInWorker = convert;
    this.resetPool = resetPool;
    this.stats = stats;
    this.ready = ready;
    /** @type {Entry[]} */
    this.entries = [];
    this.onlyProblems = false;
    /** The highest pool generation that a conversion reported. */
    this.generation = 0;
    /** What the last Download all did, in words. */
    this.downloadSaid = '';
    this.nextId = 1;
    this.nextJob = 1;
    this.nextBatch = 1;
    /** Whether the list's view is to be drawn at the next frame. */
    this.listDue = false;
    elements.downloadAll.addEventListener('click', () => void this.downloadAll());
    elements.clear.addEventListener('click', () => this.clear());
    elements.onlyProblems.addEventListener('change', () => {
      this.onlyProblems = elements.onlyProblems.checked;
      renderList(this);
    });
    elements.encoding.addEventListener('change', () => {
      for (const entry of this.entries) {
        if (!entry.encoding) this.convert(entry);
      }
    });
    renderList(this);
  }

  /**
   * Draws the list's view once for every change made until the next frame:
   * with a thousand files converting, each result would otherwise sort and
   * draw the whole list again. A hidden page has no frames; it draws at the
   * next turn.
   */
  showList() {
    if (this.listDue) return;
    this.listDue = true;
    const draw = () => {
      this.listDue = false;
      renderList(this);
    };
    if (document.hidden) setTimeout(draw, 0);
    else requestAnimationFrame(draw);
  }

  /**
   * Lists the files, above those listed before, and converts each.
   * @param {{ file: File, path: string }[]} list
   */
  add(list) {
    if (list.length === 0) return;
    const batch = this.nextBatch++;
    list.forEach(({ file, path }, index) => {
      /** @type {Entry} */
      const entry = {
        id: this.nextId++,
        file,
        name: file.name,
        path,
        batch,
        index,
        encoding: null,
        job: null,
        progress: '',
        result: null,
        generation: 0,
        rereads: 0,
        card: null,
      };
      this.entries.push(entry);
      this.convert(entry);
    });
  }

  /** @param {Entry} entry */
  encodingOf(entry) {
    return entry.encoding ?? /** @type {Encoding} */ (this.elements.encoding.value);
  }

  /**
   * Gives `entry` an encoding of its own and converts it in that.
   * @param {Entry} entry
   * @param {Encoding} encoding
   */
  chooseEncoding(entry, encoding) {
    entry.encoding = encoding;
    this.convert(entry);
  }

  /** The files still converting. */
  pending() {
    return this.entries.filter((e) => e.job !== null).length;
  }

  /**
   * What a file's outcome counts as; null while it has none.
   * @param {Entry} entry
   * @returns {OutcomeKind | null}
   */
  kindOf(entry) {
    return entry.result ? entry.result.outcome.kind : null;
  }

  counts() {
    const counts = { converted: 0, problem: 0, failed: 0 };
    for (const entry of this.entries) {
      const kind = this.kindOf(entry);
      if (kind) counts[kind]++;
    }
    return counts;
  }

  /**
   * Converts `entry` in its encoding; `settle` takes the result.
   * @param {Entry} entry
   */
  convert(entry) {
    const job = this.nextJob++;
    const encoding = this.encodingOf(entry);
    const begun = performance.now();
    const size = entry.file.size;
    entry.job = job;
    entry.progress = !this.ready() ? 'Waiting for the converter to start…' : '';
    if (this.ready() && size >= LARGE_FILE) entry.progress = 'Converting…';
    renderFile(this, entry);
    this.showList();
    const file = entry.kept ? new Blob([entry.kept]) : entry.file;
    this.convertInWorker(file, encoding, (message) => {
      if (entry.job !== job) return;
      entry.progress = `Converting… ${megabytes(message.written)} written`;
      renderFile(this, entry);
    }).then((message) => {
      if (!this.entries.includes(entry)) return;
      if (message.input && !entry.kept) entry.kept = message.input;
      const roundTripMs = performance.now() - begun;
      if (entry.job === job) this.settle(entry, encoding, message);
      // Shown: the card is drawn in the page (its layout and paint follow).
      this.stats.conversions.push({
        name: entry.name,
        bytes: size,
        convertMs: message.convertMs,
        roundTripMs,
        shownAt: performance.now(),
      });
    });
  }

  /**
   * The one place where a conversion's result becomes the file's outcome.
   * @param {Entry} entry
   * @param {Encoding} encoding
   * @param {ResultMessage} message
   */
  settle(entry, encoding, message) {
    const output = new Uint8Array(message.output);
    const input = entry.kept ? new Uint8Array(entry.kept) : null;
    const judgement = message.judgement;
    const summary = message.summary;
    const programText = summary || isDocument(output) ? '' : decode(output, encoding).trimEnd();
    /** @type {Outcome} */
    const outcome = message.unreadable
      ? unreadableOutcome('unreadable')
      : message.error !== null
        ? unreadableOutcome(message.error)
        : summary && judgement?.converted !== false
          ? documentOutcome(/** @type {Judgement} */ (judgement))
          : failureOutcome(programText, input);
    entry.result = { output, summary, encoding, judgement, outcome, programText };
    entry.job = null;
    entry.progress = '';
    entry.generation = message.generation;
    this.generation = Math.max(this.generation, message.generation);
    renderFile(this, entry);
    if (this.pending() === 0) {
      this.stats.listedAt = performance.now();
      this.rereadWithPool();
    }
    this.showList();
  }

  /**
   * Converts again the files whose moves the core could not read, or read
   * only from their own bytes, once the pool has learned more since.
   */
  rereadWithPool() {
    for (const entry of this.entries) {
      const reading = entry.result?.judgement?.reading;
      if (reading !== 1 && reading !== 2) continue;
      if (entry.generation >= this.generation || entry.rereads >= MAX_REREADS) continue;
      entry.rereads++;
      this.convert(entry);
    }
  }

  /** Called as soon as the core has started. */
  coreReady() {
    for (const entry of this.entries) {
      if (entry.job === null) continue;
      entry.progress = entry.file.size >= LARGE_FILE ? 'Converting…' : '';
      renderFile(this, entry);
    }
  }

  async downloadAll() {
    // The zip library sets up its tables when first imported: only here,
    // not while the page starts.
    const { zipSync } = await import('./zip.js');
    const pack = packDocuments(
      this.entries.flatMap(({ name, result }) =>
        result
          ? [
              {
                name,
                output: result.summary ? result.output : null,
                kind: result.outcome.kind,
                unreadable: result.judgement?.reading === 2,
                line: result.outcome.line,
              },
            ]
          : [],
      ),
    );
    save(
      new Blob([/** @type {Uint8Array<ArrayBuffer>} */ (zipSync(pack.files))], {
        type: 'application/zip',
      }),
      'pelorin-documents.zip',
    );
    this.downloadSaid = pack.said;
    renderList(this);
  }

  clear() {
    for (const entry of this.entries) entry.job = null;
    this.entries = [];
    this.generation = 0;
    this.downloadSaid = '';
    this.elements.results.textContent = '';
    this.resetPool();
    renderList(this);
  }
}
