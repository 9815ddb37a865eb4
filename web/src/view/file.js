// One file's card: its name and outcome at the head; while it converts, what
// it is doing; then either why it gave no document and what to do, or its
// controls, texts, judgement, hints, board and document.

import { Board } from '../board.js';
import { readGame } from '../document.js';
import { html, htmlApart, setAttribute, setText } from '../dom.js';
import { copyText, baseName, save } from '../save.js';
import { LABEL, decode, sameBytes } from '../text.js';
import { renderDocument, watchCard } from './document.js';

/**
 * @import { Encoding, OutcomeKind, Script, Summary } from '../types'
 * @import { Entry, Files, Result } from '../list.js'
 */

/**
 * The card's nodes, made once per file.
 * @typedef {object} Card
 * @property {HTMLElement} node
 * @property {HTMLElement} badge the outcome, in the words of the status line
 * @property {HTMLElement} state what it is doing while it converts
 * @property {HTMLElement} body
 * @property {Result | null} drawn the result that the body shows
 * @property {HTMLElement | null} facts the document's texts, which the
 *   outcome's nodes follow
 * @property {Element[]} outcome the problem's judgement and the mask note
 */

/** @type {Record<Encoding, Script>} */
const SCRIPTS = { gbk: 'simplified', big5: 'traditional' };
/** @type {Encoding[]} */
const ENCODINGS = ['gbk', 'big5'];
/** @type {Record<OutcomeKind, string>} */
const BADGES = {
  converted: 'converted',
  problem: 'converted with a problem',
  failed: 'could not be converted',
};
/**
 * A single file's board opens by itself up to this document size; reading a
 * larger game for the board is left to the user's click.
 */
const AUTO_BOARD_BYTES = 2 << 20;

/**
 * Draws the file's card as its state is: converting, or its result. A new
 * result redraws only what differs from the one shown: read again with
 * what the other files taught, a game keeps its document and board, and
 * only its judgement and mask note change.
 * @param {Files} ctrl
 * @param {Entry} entry
 */
export function renderFile(ctrl, entry) {
  const card = entry.card ?? (entry.card = createCard(entry));
  if (entry.job !== null) {
    setAttribute(card.node, 'aria-busy', 'true');
    setText(card.state, entry.progress);
    return;
  }
  const result = entry.result;
  if (!result) return;
  const kind = result.outcome.kind;
  setAttribute(card.node, 'aria-busy', null);
  setAttribute(card.node, 'data-outcome', kind);
  setText(card.state, '');
  setText(card.badge, BADGES[kind]);
  const drawn = card.drawn;
  card.drawn = result;
  if (drawn && sameDocument(drawn, result)) {
    if (!sameOutcome(drawn, result)) renderOutcome(card, result);
    return;
  }
  card.body.textContent = '';
  card.facts = null;
  card.outcome = [];
  if (kind === 'failed') renderFailure(card.body, result);
  else renderDocumentFile(ctrl, entry, result, card);
}

/**
 * Whether two results show the same document, texts, board and controls.
 * @param {Result} a
 * @param {Result} b
 */
function sameDocument(a, b) {
  const failed = a.outcome.kind === 'failed';
  if (failed !== (b.outcome.kind === 'failed')) return false;
  if (failed) return sameOutcome(a, b) && a.programText === b.programText;
  return (
    a.encoding === b.encoding &&
    (a.judgement?.reading === 2) === (b.judgement?.reading === 2) &&
    sameBytes(a.output, b.output)
  );
}

/**
 * @param {Result} a
 * @param {Result} b
 */
function sameOutcome({ outcome: a }, { outcome: b }) {
  return (
    a.kind === b.kind && a.line === b.line && a.advice === b.advice && a.maskNote === b.maskNote
  );
}

/**
 * @param {Entry} entry
 * @returns {Card}
 */
function createCard(entry) {
  const node = html('article', { class: 'file', 'aria-label': entry.name });
  watchCard(node);
  const head = html('div', { class: 'file-head' }, node);
  html('h2', {}, head, entry.path);
  return {
    node,
    badge: html('span', { class: 'badge' }, head),
    state: html('span', { class: 'state' }, head),
    body: html('div', { class: 'file-body' }, node),
    drawn: null,
    facts: null,
    outcome: [],
  };
}

/**
 * A file that gave no document: the judgement, what to do, and the
 * program's own text beneath. The encoding changes nothing here, so it is
 * not offered.
 * @param {HTMLElement} body
 * @param {Result} result
 */
function renderFailure(body, result) {
  const { outcome, programText } = result;
  const box = html('div', { class: 'error', role: 'alert' }, body);
  html('p', { class: 'error-words', 'data-judgement': outcome.kind }, box, outcome.line);
  if (outcome.advice) html('p', { class: 'advice' }, box, outcome.advice);
  if (programText) {
    const program = html('p', { class: 'program-text' }, box, 'Pelorin said: ');
    html('code', {}, program, programText);
  }
}

/**
 * @param {Files} ctrl
 * @param {Entry} entry
 * @param {Result} result
 * @param {Card} card
 */
function renderDocumentFile(ctrl, entry, result, card) {
  const body = card.body;
  const summary = /** @type {Summary} */ (result.summary);
  const single = ctrl.entries.length === 1;
  renderControls(ctrl, entry, result, body);
  card.facts = renderFacts(summary, body);
  renderOutcome(card, result);
  renderHints(ctrl, entry, summary, body);
  if (result.judgement?.reading !== 2) renderBoard(entry.name, result, single, body);
  renderDocument(body, result.output, result.encoding, entry.name, single);
}

/**
 * The file's encoding, Copy and Download.
 * @param {Files} ctrl
 * @param {Entry} entry
 * @param {Result} result
 * @param {HTMLElement} body
 */
function renderControls(ctrl, entry, result, body) {
  const { output, encoding } = result;
  // Put in the page once whole (see htmlApart).
  const controls = html('div', { class: 'file-controls' });
  const label = html('label', {}, controls, 'Encoding ');
  const select = htmlApart('select', { 'aria-label': `Encoding of ${entry.name}` });
  for (const key of ENCODINGS) htmlApart('option', { value: key }, select, LABEL[key]);
  select.value = encoding;
  label.append(select);
  select.addEventListener('change', () =>
    ctrl.chooseEncoding(entry, /** @type {Encoding} */ (select.value)),
  );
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
  body.append(controls);
}

/**
 * @param {Summary} summary
 * @param {HTMLElement} body
 * @returns {HTMLElement}
 */
function renderFacts(summary, body) {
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
  return facts;
}

/**
 * A problem's judgement and what to do; or how the moves were unmasked:
 * after the document's texts, in place of what was there.
 * @param {Card} card
 * @param {Result} result
 */
function renderOutcome(card, { outcome }) {
  for (const node of card.outcome) node.remove();
  /** @type {Element[]} */
  const nodes = [];
  if (outcome.kind === 'problem') {
    const box = html('div', { class: 'judgement warning', role: 'note' });
    html('p', { class: 'judgement-line', 'data-judgement': outcome.kind }, box, outcome.line);
    if (outcome.advice) html('p', { class: 'advice' }, box, outcome.advice);
    nodes.push(box);
  }
  if (outcome.maskNote) {
    nodes.push(html('p', { class: 'mask note', 'data-mask': 'note' }, null, outcome.maskNote));
  }
  card.facts?.after(...nodes);
  card.outcome = nodes;
}

/**
 * @param {Files} ctrl
 * @param {Entry} entry
 * @param {Summary} summary
 * @param {HTMLElement} body
 */
function renderHints(ctrl, entry, summary, body) {
  if (summary.hints.length === 0) return;
  const hints = html('ul', { class: 'hints', 'aria-label': 'Hints' }, body);
  for (const hint of summary.hints) {
    const item = html('li', { 'data-hint': hint.kind }, hints, hint.message);
    const other = hint.other;
    if (!other) continue;
    const use = html('button', { type: 'button' }, item, `Use ${LABEL[other]}`);
    use.addEventListener('click', () => ctrl.chooseEncoding(entry, other));
  }
}

/**
 * The board, built when it is first opened; a single file's at once.
 * @param {string} name
 * @param {Result} result
 * @param {boolean} single
 * @param {HTMLElement} body
 */
function renderBoard(name, result, single, body) {
  const { output, encoding } = result;
  const box = html('details', { class: 'board-box' }, body);
  html('summary', {}, box, 'Board');
  const build = () => {
    if (!box.open || box.dataset.built) return;
    box.dataset.built = 'true';
    new Board(box, readGame(output, encoding), name, SCRIPTS[encoding]);
  };
  box.addEventListener('toggle', () => {
    if (!box.open || box.dataset.built || output.length <= AUTO_BOARD_BYTES) {
      build();
      return;
    }
    // A large game takes a moment to read: say so before the page waits.
    const wait = html('p', { class: 'note' }, box, 'Reading the game…');
    setTimeout(() => {
      wait.remove();
      build();
    }, 50);
  });
  if (single && output.length <= AUTO_BOARD_BYTES) {
    box.open = true;
    build();
  }
}
