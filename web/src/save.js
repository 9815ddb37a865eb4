// Taking documents away: one saved as a download, one copied as text, and
// the list's documents packed for one zip. The zip keeps good documents
// apart from the rest: those whose game stops early go to a folder of their
// own, those whose moves are unreadable stay out, and a note lists both.

import { html } from './dom.js';

/** @import { OutcomeKind } from './types' */

/** The zip's folder for documents whose game stops early. */
export const STOPS_EARLY_FOLDER = 'stops early';
/** The zip's note on what was set apart or left out. */
export const NOTE_NAME = 'NOTE.txt';

/** @param {string} name */
export const baseName = (name) => name.replace(/\.xqf$/i, '');

/**
 * @param {Blob} blob
 * @param {string} name
 */
export function save(blob, name) {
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
export function copyText(text, done) {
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

/**
 * A file of the list as the zip sees it.
 * @typedef {object} Packed
 * @property {string} name the file's name
 * @property {Uint8Array | null} output its document; null without one
 * @property {OutcomeKind} kind
 * @property {boolean} unreadable its moves are unreadable
 * @property {string} line its judgement
 */

/**
 * The zip's files and what the page says about them.
 * @param {Packed[]} list
 * @returns {{ files: Record<string, [Uint8Array, { level: 6 }]>, said: string }}
 */
export function packDocuments(list) {
  /** @type {Record<string, [Uint8Array, { level: 6 }]>} */
  const files = {};
  /** @param {string} folder @param {string} name @param {Uint8Array} bytes */
  const put = (folder, name, bytes) => {
    let path = `${folder}${baseName(name)}.txt`;
    for (let n = 2; files[path] || path === NOTE_NAME; n++)
      path = `${folder}${baseName(name)} (${n}).txt`;
    files[path] = [bytes, { level: 6 }];
    return path;
  };
  /** @type {string[]} */
  const apart = [];
  /** @type {string[]} */
  const left = [];
  let good = 0;
  for (const item of list) {
    if (!item.output) continue;
    if (item.unreadable) {
      left.push(`${item.name}: ${item.line}`);
    } else if (item.kind === 'problem') {
      apart.push(`${put(`${STOPS_EARLY_FOLDER}/`, item.name, item.output)}: ${item.line}`);
    } else {
      put('', item.name, item.output);
      good++;
    }
  }
  /** @param {number} n */
  const documents = (n) => `${n} ${n === 1 ? 'document' : 'documents'}`;
  const said = [`Downloaded ${documents(good)}.`];
  if (apart.length > 0) {
    said.push(
      `${documents(apart.length)} whose game stops early ${apart.length === 1 ? 'is' : 'are'} ` +
        `in the folder “${STOPS_EARLY_FOLDER}”, with a note (${NOTE_NAME}).`,
    );
  }
  if (left.length > 0) {
    said.push(
      `${documents(left.length)} with unreadable moves ${left.length === 1 ? 'was' : 'were'} ` +
        `left out${apart.length > 0 ? '' : `, as ${NOTE_NAME} says`}.`,
    );
  }
  if (apart.length + left.length > 0) {
    const note = [];
    if (apart.length > 0) {
      note.push(`In the folder "${STOPS_EARLY_FOLDER}": the game stops early.`, ...apart, '');
    }
    if (left.length > 0) {
      note.push('Left out: the moves are unreadable.', ...left, '');
    }
    files[NOTE_NAME] = [new TextEncoder().encode(note.join('\r\n')), { level: 6 }];
  }
  return { files, said: said.join(' ') };
}
