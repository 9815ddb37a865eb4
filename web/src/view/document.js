// The document as text: a single file's open, the others' a click away (the
// page need not lay out a hundred documents at once), a long one cut. Each
// tag is kept whole on its line; a long value wraps inside itself only. The
// text is made when the file's card first comes into view or the document
// is opened: a thousand files need not make a thousand texts at once.

import { html } from '../dom.js';
import { decode, megabytes } from '../text.js';

/** @import { Encoding } from '../types' */

/** Longer documents are shown cut. */
const SHOWN_BYTES = 64 * 1024;
/** A tag of the document, opening or closing; its name is ASCII. */
const TAG = /\[\/?DhtmlXQ[^\][\r\n]*\]/g;

/**
 * @param {HTMLElement} body
 * @param {Uint8Array} output the document's bytes
 * @param {Encoding} encoding
 * @param {string} name the file's name
 * @param {boolean} open
 */
export function renderDocument(body, output, encoding, name, open) {
  const box = html('details', { class: 'document', open }, body);
  html('summary', {}, box, `Document (${megabytes(output.length)})`);
  let shown = output;
  if (shown.length > SHOWN_BYTES) {
    const cut = shown.lastIndexOf(0x0a, SHOWN_BYTES);
    shown = shown.subarray(0, cut > 0 ? cut + 1 : SHOWN_BYTES);
  }
  const pre = html('pre', { tabindex: 0, 'aria-label': `Document of ${name}` }, box);
  whenInView(box, () => fillText(pre, decode(shown, encoding)));
  if (shown.length < output.length) {
    html(
      'p',
      { class: 'note' },
      box,
      `Shown: the first ${megabytes(shown.length)} of ${megabytes(output.length)}. ` +
        'Copy and Download take the whole document.',
    );
  }
}

/** Cards that the browser draws: in view or near it. */
const drawnCards = new WeakSet();
/** The text that a card waits to be drawn for. */
/** @type {WeakMap<Element, () => void>} */
const waitingText = new WeakMap();

/**
 * Follows whether the browser draws `card`, whose drawing it skips while
 * the card is out of view (content-visibility), so that its document's
 * text is made when it comes into view.
 * @param {HTMLElement} card
 */
export function watchCard(card) {
  card.addEventListener('contentvisibilityautostatechange', (event) => {
    if (/** @type {ContentVisibilityAutoStateChangeEvent} */ (event).skipped) {
      drawnCards.delete(card);
      return;
    }
    drawnCards.add(card);
    waitingText.get(card)?.();
    waitingText.delete(card);
  });
}

/**
 * Runs `show` once: at once when `box` is open or its card is in view (or
 * the browser does not say when it is), else as soon as either happens.
 * @param {HTMLDetailsElement} box
 * @param {() => void} show
 */
function whenInView(box, show) {
  const card = box.closest('.file');
  const told = typeof ContentVisibilityAutoStateChangeEvent === 'function';
  if (box.open || !card || !told || drawnCards.has(card)) {
    show();
    return;
  }
  let done = false;
  const run = () => {
    // A card drawn again has left this text behind.
    if (done || !box.isConnected) return;
    done = true;
    show();
  };
  waitingText.set(card, run);
  box.addEventListener('toggle', () => {
    if (box.open) run();
  });
}

/**
 * The text with each tag in an element of its own, which does not break,
 * and each value between them in one that may.
 * @param {HTMLElement} pre
 * @param {string} text
 */
function fillText(pre, text) {
  let at = 0;
  for (const found of text.matchAll(TAG)) {
    const start = /** @type {number} */ (found.index);
    if (start > at) html('span', { class: 'value' }, pre, text.slice(at, start));
    html('span', { class: 'tag' }, pre, found[0]);
    at = start + found[0].length;
  }
  if (at < text.length) html('span', { class: 'value' }, pre, text.slice(at));
}
