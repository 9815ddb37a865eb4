// The list's view: the status line, the list's buttons, the filter, and
// the files in their order: those that could not be converted first, then
// those with a problem, then the rest; the newest files first within each.

import { setAttribute, setHidden, setText } from '../dom.js';
import { countLine } from '../outcome.js';

/** @import { Entry, Files } from '../list.js' */

/**
 * The group that each file's card was put in when the list was last put
 * in order, and whether the filter then hid the files without a problem.
 * @type {WeakMap<Entry, number>}
 */
const placedIn = new WeakMap();
/** @type {WeakMap<Files, boolean>} */
const filteredAs = new WeakMap();

/**
 * Draws what the list says about itself and puts its files in order.
 * @param {Files} ctrl
 * @param {Iterable<Entry> | null} [drawn] the files whose cards alone were
 *   drawn since: the order is left as it is when each is where it was put
 *   (a thousand files converting draw a few cards a frame)
 */
export function renderList(ctrl, drawn = null) {
  const pending = ctrl.pending();
  // For the tests: the files converting or whose cards are yet to be drawn.
  setAttribute(document.body, 'data-pending', String(ctrl.unsettled()));
  renderStatus(ctrl, pending);
  renderButtons(ctrl);
  const filtering = renderFilter(ctrl);
  if (drawn && filteredAs.get(ctrl) === filtering && placedAlike(ctrl, drawn)) return;
  filteredAs.set(ctrl, filtering);
  renderOrder(ctrl, filtering);
}

/**
 * Whether each of the files has its card where the last order put it.
 * @param {Files} ctrl
 * @param {Iterable<Entry>} entries
 */
function placedAlike(ctrl, entries) {
  for (const entry of entries) {
    if (placedIn.get(entry) !== group(ctrl, entry)) return false;
  }
  return true;
}

/**
 * @param {Files} ctrl
 * @param {number} pending
 */
function renderStatus(ctrl, pending) {
  setText(
    ctrl.elements.status,
    pending > 0
      ? `Converting ${pending} ${pending === 1 ? 'file' : 'files'}…`
      : countLine(ctrl.counts()),
  );
}

/** @param {Files} ctrl */
function renderButtons(ctrl) {
  const { downloadAll, clear, downloadNote } = ctrl.elements;
  setHidden(downloadAll, ctrl.entries.filter((e) => e.result?.summary).length < 2);
  setHidden(clear, ctrl.entries.length === 0);
  setText(downloadNote, ctrl.downloadSaid);
  setHidden(downloadNote, ctrl.downloadSaid === '');
}

/**
 * The filter is offered while some file has a problem or failed.
 * @param {Files} ctrl
 * @returns {boolean} whether it hides the files without one
 */
function renderFilter(ctrl) {
  const { problem, failed } = ctrl.counts();
  const box = ctrl.elements.onlyProblems;
  const label = /** @type {HTMLElement} */ (box.parentElement);
  setHidden(label, problem + failed === 0);
  const text = label.querySelector('.filter-text');
  if (text) setText(text, `Only files with a problem (${problem + failed})`);
  if (box.checked !== ctrl.onlyProblems) box.checked = ctrl.onlyProblems;
  return ctrl.onlyProblems && problem + failed > 0;
}

/**
 * @param {Files} ctrl
 * @param {Entry} entry
 */
function group(ctrl, entry) {
  const kind = ctrl.kindOf(entry);
  return kind === 'failed' ? 0 : kind === 'problem' ? 1 : 2;
}

/**
 * @param {Files} ctrl
 * @param {boolean} filtering
 */
function renderOrder(ctrl, filtering) {
  const order = ctrl.entries
    .filter((e) => e.card)
    .map((e) => ({ entry: e, group: group(ctrl, e) }))
    .sort(
      (a, b) => a.group - b.group || b.entry.batch - a.entry.batch || a.entry.index - b.entry.index,
    );
  const results = ctrl.elements.results;
  const nodes = order.map(
    ({ entry }) => /** @type {NonNullable<Entry['card']>} */ (entry.card).node,
  );
  // Only the cards out of place move: a file that turns out to have a
  // problem goes up, the others stay where they are drawn.
  for (const [i, node] of nodes.entries()) {
    const there = results.children[i];
    if (there !== node) results.insertBefore(node, there ?? null);
  }
  for (const { entry, group: g } of order) {
    placedIn.set(entry, g);
    setHidden(/** @type {NonNullable<Entry['card']>} */ (entry.card).node, filtering && g === 2);
  }
}
