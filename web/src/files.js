// The list of files: each file converted in its encoding and shown with its
// texts, hints, Copy, Download and a board; the status line counts what was
// converted and what failed, and Download all zips every document.

import { Board } from './board.js';
import { isDocument, readGame } from './document.js';
import { html } from './dom.js';
import { countLine, explainFailure, maskNote } from './outcome.js';
import { decode, LABEL } from './text.js';

/**
 * @import { CodePage, Encoding, ProgressMessage, ResultMessage, Script,
 *   Summary, MaskReading } from './types'
 */

/** Longer documents are shown cut. */
const SHOWN_BYTES = 64 * 1024;
/** From this size a file shows that it is converting. */
const LARGE_FILE = 1 << 20;
/**
 * A single file's board opens by itself up to this document size; reading a
 * larger game for the board is left to the user's click.
 */
const AUTO_BOARD_BYTES = 2 << 20;

/** @type {Record<Encoding, CodePage>} */
export const CODE_PAGES = { gbk: 936, big5: 950 };
/** @type {Record<Encoding, Script>} */
const SCRIPTS = { gbk: 'simplified', big5: 'traditional' };
/** @type {Encoding[]} */
const ENCODINGS = ['gbk', 'big5'];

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
 * @typedef {object} Entry
 * @property {string} name
 * @property {string} path
 * @property {Encoding | null} encoding its own, or null to follow the page's
 * @property {HTMLElement} node
 * @property {HTMLElement} state
 * @property {HTMLElement} body
 * @property {File} file
 * @property {ArrayBuffer} [kept] the file's bytes as the worker read them, for
 *   converting it again even when the file has gone from the disk
 * @property {number} [job] the conversion whose result it waits for
 * @property {Uint8Array} [output] the program's output
 * @property {Summary | null} [summary] null when the output is no document
 * @property {MaskReading} [maskReading]
 * @property {Encoding} [shownEncoding]
 * @property {boolean} [failed] the file could not be read or converted
 */

/**
 * @param {number} n bytes
 */
export function megabytes(n) {
  return n >= 1 << 20 ? `${(n / (1 << 20)).toFixed(1)} MiB` : `${Math.ceil(n / 1024)} KiB`;
}

/** @param {string} name */
const baseName = (name) => name.replace(/\.xqf$/i, '');

/**
 * @param {Blob} blob
 * @param {string} name
 */
function save(blob, name) {
  const a = html('a', { href: URL.createObjectURL(blob), download: name }, document.body);
  a.click();
  setTimeout(() => {
    URL.revokeObjectURL(a.href);
    a.remove();
  }, 1000);
}

/**
 * @param {string} text
 * @param {HTMLElement} done where the outcome is said
 */
function copyText(text, done) {
  const fallback = () => {
    const area = html('textarea', { class: 'offscreen' }, document.body);
    area.value = text;
    area.select();
    const ok = document.execCommand('copy');
    area.remove();
    return ok;
  };
  /** @param {boolean} ok */
  const report = (ok) => {
    done.textContent = ok ? 'Copied.' : 'Could not copy.';
  };
  if (navigator.clipboard?.writeText) {
    navigator.clipboard.writeText(text).then(
      () => report(true),
      () => report(fallback()),
    );
  } else {
    report(fallback());
  }
}

export class FilesView {
  /**
   * @param {{ results: HTMLElement, encoding: HTMLSelectElement, status: HTMLElement,
   *   downloadAll: HTMLButtonElement, clear: HTMLButtonElement }} elements
   * @param {Convert} convert
   * @param {Stats} stats
   * @param {() => boolean} ready whether the core has started
   */
  constructor(elements, convert, stats, ready) {
    this.elements = elements;
    this.convertInWorker = convert;
    this.stats = stats;
    this.ready = ready;
    /** @type {Entry[]} */
    this.entries = [];
    this.pending = 0;
    this.nextJob = 1;
    document.body.dataset.pending = '0';
    elements.downloadAll.addEventListener('click', () => void this.downloadAll());
    elements.clear.addEventListener('click', () => this.clear());
    elements.encoding.addEventListener('change', () => {
      for (const entry of this.entries) {
        if (!entry.encoding) this.convert(entry);
      }
    });
  }

  /**
   * Lists the files and converts each.
   * @param {{ file: File, path: string }[]} list
   */
  add(list) {
    if (list.length === 0) return;
    this.elements.status.textContent = `Reading ${list.length} ${list.length === 1 ? 'file' : 'files'}…`;
    for (const { file, path } of list) this.addFile(file, path);
  }

  /**
   * @param {File} file
   * @param {string} path
   */
  addFile(file, path) {
    const node = html('article', { class: 'file', 'aria-label': file.name }, this.elements.results);
    const head = html('div', { class: 'file-head' }, node);
    html('h2', {}, head, path);
    /** @type {Entry} */
    const entry = {
      file,
      name: file.name,
      path,
      encoding: null,
      node,
      state: html('span', { class: 'state' }, head),
      body: html('div', { class: 'file-body' }, node),
    };
    this.entries.push(entry);
    this.convert(entry);
  }

  /** @param {Entry} entry */
  encodingOf(entry) {
    return entry.encoding ?? /** @type {Encoding} */ (this.elements.encoding.value);
  }

  /** @param {number} delta */
  setPending(delta) {
    this.pending += delta;
    document.body.dataset.pending = String(this.pending);
    const { status } = this.elements;
    if (this.pending === 0) {
      this.stats.listedAt = performance.now();
      const converted = this.entries.filter((e) => e.summary).length;
      const failed = this.entries.filter((e) => e.failed).length;
      status.textContent = countLine(converted, failed);
    } else {
      status.textContent = `Converting ${this.pending} ${this.pending === 1 ? 'file' : 'files'}…`;
    }
    this.elements.downloadAll.hidden = this.entries.filter((e) => e.summary).length < 2;
    this.elements.clear.hidden = this.entries.length === 0;
  }

  /**
   * Converts `entry` in its encoding and shows the result.
   * @param {Entry} entry
   */
  convert(entry) {
    const size = entry.file.size;
    const id = this.nextJob++;
    const encoding = this.encodingOf(entry);
    const begun = performance.now();
    entry.job = id;
    entry.state.textContent = !this.ready()
      ? 'Waiting for the converter to start…'
      : size >= LARGE_FILE
        ? 'Converting…'
        : '';
    entry.node.setAttribute('aria-busy', 'true');
    this.setPending(1);
    const file = entry.kept ? new Blob([entry.kept]) : entry.file;
    this.convertInWorker(file, encoding, (message) => {
      if (entry.job === id)
        entry.state.textContent = `Converting… ${megabytes(message.written)} written`;
    }).then((message) => {
      if (message.input && !entry.kept) entry.kept = message.input;
      if (entry.job === id) {
        entry.output = new Uint8Array(message.output);
        entry.summary = message.summary;
        entry.maskReading = message.maskReading;
        entry.failed = !message.summary;
        entry.shownEncoding = encoding;
        if (message.unreadable) this.renderUnreadable(entry);
        else if (message.error !== null) this.renderFailure(entry, message.error);
        else this.render(entry);
      }
      this.stats.conversions.push({
        name: entry.name,
        bytes: size,
        convertMs: message.convertMs,
        roundTripMs: performance.now() - begun,
        shownAt: performance.now(),
      });
      this.setPending(-1);
    });
  }

  /**
   * Called as soon as the core has started.
   */
  coreReady() {
    for (const entry of this.entries) {
      if (entry.node.hasAttribute('aria-busy')) {
        entry.state.textContent = entry.file.size >= LARGE_FILE ? 'Converting…' : '';
      }
    }
  }

  /**
   * One file's view.
   * @param {Entry} entry
   */
  render(entry) {
    const { body } = entry;
    const output = /** @type {Uint8Array} */ (entry.output);
    const encoding = /** @type {Encoding} */ (entry.shownEncoding);
    body.textContent = '';
    entry.node.removeAttribute('aria-busy');
    entry.state.textContent = '';
    const summary = entry.summary;
    if (!summary) {
      this.renderFailure(entry, isDocument(output) ? '' : decode(output, encoding));
      return;
    }
    const controls = html('div', { class: 'file-controls' }, body);
    const label = html('label', {}, controls, 'Encoding ');
    const select = html('select', { 'aria-label': `Encoding of ${entry.name}` }, label);
    for (const key of ENCODINGS) {
      const option = html('option', { value: key }, select, LABEL[key]);
      option.selected = key === encoding;
    }
    select.addEventListener('change', () => {
      entry.encoding = /** @type {Encoding} */ (select.value);
      this.convert(entry);
    });
    const copy = html('button', { type: 'button' }, controls, 'Copy');
    const download = html('button', { type: 'button' }, controls, 'Download');
    const done = html('span', { class: 'done', 'aria-live': 'polite' }, controls);
    copy.addEventListener('click', () => copyText(decode(output, encoding), done));
    download.addEventListener('click', () => {
      save(
        new Blob([/** @type {Uint8Array<ArrayBuffer>} */ (output)], { type: 'text/plain' }),
        `${baseName(entry.name)}.txt`,
      );
    });

    const facts = html('dl', { class: 'facts' }, body);
    /** @type {[string, string][]} */
    const rows = [
      ['Title', summary.title],
      ['Event', summary.event],
      ['Date', summary.date],
      ['Place', summary.place],
      ['Red', summary.red],
      ['Black', summary.black],
      ['Result', summary.result],
    ];
    for (const [name, value] of rows) {
      if (name === 'Place' && !value) continue;
      html('dt', {}, facts, name);
      html('dd', {}, facts, value || '—');
    }

    const note = maskNote(entry.maskReading ?? 0);
    if (note) {
      html('p', { class: `mask ${note.level}`, 'data-mask': note.level }, body, note.text);
    }

    if (summary.hints.length > 0) {
      const hints = html('ul', { class: 'hints', 'aria-label': 'Hints' }, body);
      for (const hint of summary.hints) {
        const item = html('li', { 'data-hint': hint.kind }, hints, hint.message);
        const other = hint.other;
        if (other) {
          const use = html('button', { type: 'button' }, item, `Use ${LABEL[other]}`);
          use.addEventListener('click', () => {
            entry.encoding = other;
            this.convert(entry);
          });
        }
      }
    }

    // The board is built when it is first opened; a single file's at once.
    const boardBox = html('details', { class: 'board-box' }, body);
    html('summary', {}, boardBox, 'Board');
    const buildBoard = () => {
      if (!boardBox.open || boardBox.dataset.built) return;
      boardBox.dataset.built = 'true';
      new Board(boardBox, readGame(output, encoding), entry.name, SCRIPTS[encoding]);
    };
    boardBox.addEventListener('toggle', () => {
      if (!boardBox.open || boardBox.dataset.built || output.length <= AUTO_BOARD_BYTES) {
        buildBoard();
        return;
      }
      // A large game takes a moment to read: say so before the page waits.
      const wait = html('p', { class: 'note' }, boardBox, 'Reading the game…');
      setTimeout(() => {
        wait.remove();
        buildBoard();
      }, 50);
    });

    // A single file's document is open; among several, each is a click
    // away, and the page need not lay out a hundred documents at once.
    const docBox = html('details', { class: 'document', open: this.entries.length === 1 }, body);
    html('summary', {}, docBox, `Document (${megabytes(output.length)})`);
    let shown = output;
    if (shown.length > SHOWN_BYTES) {
      const cut = shown.lastIndexOf(0x0a, SHOWN_BYTES);
      shown = shown.subarray(0, cut > 0 ? cut + 1 : SHOWN_BYTES);
    }
    html(
      'pre',
      { tabindex: 0, 'aria-label': `Document of ${entry.name}` },
      docBox,
      decode(shown, encoding),
    );
    if (shown.length < output.length) {
      html(
        'p',
        { class: 'note' },
        docBox,
        `Shown: the first ${megabytes(shown.length)} of ${megabytes(output.length)}. ` +
          'Copy and Download take the whole document.',
      );
    }
    if (this.entries.length === 1 && output.length <= AUTO_BOARD_BYTES) {
      boardBox.open = true;
      buildBoard();
    }
  }

  /**
   * A file that the browser could not read.
   * @param {Entry} entry
   */
  renderUnreadable(entry) {
    entry.body.textContent = '';
    entry.node.removeAttribute('aria-busy');
    entry.state.textContent = '';
    html('p', { class: 'error', role: 'alert' }, entry.body, 'The file could not be read.');
  }

  /**
   * A file that gave no document: what went wrong in words a poster
   * understands, and the program's own text beneath. The encoding changes
   * nothing here, so it is not offered.
   * @param {Entry} entry
   * @param {string} message the program's output, decoded, or the error
   */
  renderFailure(entry, message) {
    entry.body.textContent = '';
    entry.node.removeAttribute('aria-busy');
    entry.state.textContent = '';
    const text = message.replace(/\s+$/, '');
    const box = html('div', { class: 'error', role: 'alert' }, entry.body);
    html('p', { class: 'error-words' }, box, explainFailure(text));
    if (text) {
      const program = html('p', { class: 'program-text' }, box, 'Pelorin said: ');
      html('code', {}, program, text);
    }
  }

  async downloadAll() {
    // The zip library sets up its tables when first imported: only here,
    // not while the page starts.
    const { zipSync } = await import('./zip.js');
    /** @type {Record<string, [Uint8Array, { level: 6 }]>} */
    const files = {};
    for (const entry of this.entries) {
      if (!entry.summary || !entry.output) continue;
      let name = `${baseName(entry.name)}.txt`;
      for (let n = 2; files[name]; n++) name = `${baseName(entry.name)} (${n}).txt`;
      files[name] = [entry.output, { level: 6 }];
    }
    save(
      new Blob([/** @type {Uint8Array<ArrayBuffer>} */ (zipSync(files))], {
        type: 'application/zip',
      }),
      'pelorin-documents.zip',
    );
  }

  clear() {
    for (const entry of this.entries) entry.job = undefined;
    this.entries = [];
    this.elements.results.textContent = '';
    this.elements.status.textContent = '';
    this.elements.downloadAll.hidden = true;
    this.elements.clear.hidden = true;
  }
}
