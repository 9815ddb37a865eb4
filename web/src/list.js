// The list of files: its state and every change to it. Each file is
// converted in its encoding by the worker's one core, and every result
// passes through `settle`, which gives the file its outcome; the views
// (view/list.js, view/file.js) draw the state. Files given together teach
// the core's pool: when it has learned more, the files it could not read
// well are converted again.

import { isDocument } from './document.js';
import { nextFrame, spend, timeLeft } from './frame.js';
import { documentOutcome, failureOutcome, unreadableOutcome } from './outcome.js';
import { packDocuments, save } from './save.js';
import { decode, megabytes } from './text.js';
import { renderFile } from './view/file.js';
import { renderList } from './view/list.js';

/**
 * @import { Encoding, Judgement, Outcome, OutcomeKind, ProgressMessage,
 *   ResultMessage, StaleMessage, Summary } from './types'
 * @import { Card } from './view/file.js'
 */

/** How often one file is converted again as the pool learns, at most. */
const MAX_REREADS = 4;
/**
 * The time that drawing cards may take in a frame: a thousand files are
 * drawn over many frames, and the page keeps answering meanwhile.
 */
const DRAW_BUDGET_MS = 8;
/**
 * The cards made in a turn of drawing, at most: the browser lays out and
 * styles each new card at the next frame, and tells whether it is in view,
 * which that budget does not count.
 */
const NEW_CARDS_PER_TURN = 40;

/**
 * Converts a file in the worker.
 * @callback Convert
 * @param {Blob | ArrayBuffer} file
 * @param {number} key the file in the list
 * @param {Encoding} encoding
 * @param {(message: ProgressMessage) => void} onProgress
 * @returns {Promise<ResultMessage>}
 */

/**
 * Asks the worker which of the files (by key) its pool would now read
 * otherwise than at their last conversion.
 * @callback Stale
 * @param {number[]} keys
 * @returns {Promise<StaleMessage>}
 */

/**
 * The worker as the list uses it.
 * @typedef {object} Worker
 * @property {Convert} convert
 * @property {() => void} resetPool tells the worker that the list was cleared
 * @property {Stale} stale
 */

/**
 * What the page measures, for its tests and benchmark.
 * @typedef {object} Stats
 * @property {number | null} listedAt when the last file was listed
 * @property {Shown[]} conversions
 */

/**
 * One conversion, measured: shown when its file's card has been drawn with
 * its result (or, when a newer conversion took its place, when it came).
 * @typedef {{ name: string, bytes: number, convertMs: number, roundTripMs: number,
 *   shownAt: number }} Shown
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
 * @property {Omit<Shown, 'shownAt'>[]} unshown its conversions whose result
 *   the card does not show yet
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
   * @param {Worker} worker
   * @param {Stats} stats
   * @param {() => boolean} ready whether the core has started
   */
  constructor(elements, worker, stats, ready) {
    this.elements = elements;
    this.convertInWorker = worker.convert;
    this.resetPool = worker.resetPool;
    this.askStale = worker.stale;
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
    /** Grows with each Clear: a result for an earlier list is dropped. */
    this.listing = 0;
    /** The files whose cards are to be drawn, in the order they changed. */
    /** @type {Set<Entry>} */
    this.due = new Set();
    /** Whether a turn of drawing is coming. */
    this.drawing = false;
    /** The files that are converting. */
    this.converting = 0;
    /** Whether the worker is being asked which files its pool reads otherwise. */
    this.asking = false;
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
   * Draws the card of `entry` (or none) and of the files changed before it,
   * and the list's view: at once as far as this frame's budget goes, the
   * rest at the next frames. With a thousand files converting, each result
   * would otherwise sort and draw the whole list again, and making all
   * their cards at once would hold the page for seconds.
   * @param {Entry} [entry]
   */
  show(entry) {
    if (entry) this.due.add(entry);
    if (this.drawing) return;
    this.drawing = true;
    if (timeLeft('draw', DRAW_BUDGET_MS) > 0) queueMicrotask(() => this.drawDue());
    else nextFrame(() => this.drawDue());
  }

  /** A turn of drawing: the due cards that the budget allows, then the list. */
  drawDue() {
    const begun = performance.now();
    const budget = timeLeft('draw', DRAW_BUDGET_MS);
    /** @type {Entry[]} */
    const drawn = [];
    let made = 0;
    for (const entry of this.due) {
      if (!entry.card && ++made > NEW_CARDS_PER_TURN) break;
      this.due.delete(entry);
      renderFile(this, entry);
      drawn.push(entry);
      const shownAt = performance.now();
      for (const shown of entry.unshown.splice(0)) {
        this.stats.conversions.push({ ...shown, shownAt });
      }
      if (shownAt - begun >= budget) break;
    }
    renderList(this, drawn);
    spend('draw', performance.now() - begun);
    if (this.due.size === 0) {
      this.drawing = false;
      return;
    }
    nextFrame(() => this.drawDue());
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
        unshown: [],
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
    return this.converting;
  }

  /**
   * The files converting or whose cards are yet to show their state, and
   * one more while the worker is asked which files to convert again.
   */
  unsettled() {
    return this.converting + Number(this.asking) + this.due.size;
  }

  /**
   * @param {Entry} entry
   * @param {number | null} job the conversion that it waits for, if any
   */
  setJob(entry, job) {
    this.converting += Number(job !== null) - Number(entry.job !== null);
    entry.job = job;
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
    this.setJob(entry, job);
    entry.progress = !this.ready() ? 'Waiting for the converter to start…' : '';
    this.show(entry);
    // Its bytes once read: they reach the worker as a copy, without the
    // browser's storage of blobs in between.
    const file = entry.kept ?? entry.file;
    const listing = this.listing;
    this.convertInWorker(file, entry.id, encoding, (message) => {
      if (entry.job !== job) return;
      entry.progress =
        message.written === 0 ? 'Converting…' : `Converting… ${megabytes(message.written)} written`;
      this.show(entry);
    }).then((message) => {
      if (listing !== this.listing) return;
      if (message.input && !entry.kept) entry.kept = message.input;
      /** @type {Omit<Shown, 'shownAt'>} */
      const shown = {
        name: entry.name,
        bytes: message.input?.byteLength ?? 0,
        convertMs: message.convertMs,
        roundTripMs: performance.now() - begun,
      };
      if (entry.job !== job) {
        this.stats.conversions.push({ ...shown, shownAt: performance.now() });
        return;
      }
      // Shown once the card is drawn in the page (its layout and paint follow).
      entry.unshown.push(shown);
      this.settle(entry, encoding, message);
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
    this.setJob(entry, null);
    entry.progress = '';
    entry.generation = message.generation;
    this.generation = Math.max(this.generation, message.generation);
    this.show(entry);
    if (this.pending() === 0) {
      this.stats.listedAt = performance.now();
      this.rereadWithPool();
    }
  }

  /**
   * Converts again the files whose moves the core could not read, or read
   * only from their own bytes, once the pool has learned more since, and
   * only those that the pool now reads otherwise: the worker's core tells
   * which, without reading them (most are read exactly as before).
   */
  rereadWithPool() {
    const asked = this.entries.filter((entry) => {
      const reading = entry.result?.judgement?.reading;
      return (
        (reading === 1 || reading === 2) &&
        entry.generation < this.generation &&
        entry.rereads < MAX_REREADS
      );
    });
    if (asked.length === 0 || this.asking) return;
    const listing = this.listing;
    this.asking = true;
    void this.askStale(asked.map((entry) => entry.id)).then(({ keys, generation }) => {
      if (listing !== this.listing) return;
      this.asking = false;
      const stale = new Set(keys);
      for (const entry of asked) {
        if (entry.job !== null) continue;
        if (stale.has(entry.id)) {
          entry.rereads++;
          this.convert(entry);
        } else {
          entry.generation = Math.max(entry.generation, generation);
        }
      }
      if (this.pending() === 0) this.rereadWithPool();
      this.show();
    });
  }

  /** Called as soon as the core has started. */
  coreReady() {
    for (const entry of this.entries) {
      if (entry.job === null) continue;
      entry.progress = '';
      this.show(entry);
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
    this.converting = 0;
    this.asking = false;
    this.listing++;
    this.due.clear();
    this.entries = [];
    this.generation = 0;
    this.downloadSaid = '';
    this.elements.results.textContent = '';
    this.resetPool();
    renderList(this);
  }
}
