// What a conversion's outcome means to a poster: the page's count of
// converted and failed files, the program's messages in plain words, and
// the note on how the moves were unmasked.

/** @import { MaskReading } from './types' */

/**
 * The status line once nothing is converting.
 * @param {number} converted files that gave a document
 * @param {number} failed files that gave none
 * @returns {string}
 */
export function countLine(converted, failed) {
  /** @param {number} n */
  const files = (n) => `${n} ${n === 1 ? 'file' : 'files'}`;
  if (failed === 0) return converted === 0 ? '' : `${files(converted)} converted.`;
  if (converted === 0) return `${files(failed)} could not be converted.`;
  return `${files(converted)} converted, ${failed} could not be.`;
}

// The program's messages (xqf/header.h, app/conversion.cpp) that a file in
// the browser can get, each with what it means for the file.
/** @type {[RegExp, string][]} */
const MEANINGS = [
  [
    /File Size less than \d+ byte/,
    'This file is too short to be a game: it may be cut off or empty.',
  ],
  [/This File is not XQF file/, 'This is not an XQF game file.'],
  [
    /Ver < 1\.0 Or Ver > 1\.8/,
    'This XQF file is of a version that Pelorin cannot read (it reads versions 1.0 to 1.8).',
  ],
  [/Out of memory/, 'The browser ran out of memory for this game: close other tabs and try again.'],
];

/**
 * The program's message (its output when that is no document) in words a
 * poster understands.
 * @param {string} message the program's text, decoded
 * @returns {string}
 */
export function explainFailure(message) {
  if (message.trim() === '') return 'The converter wrote nothing for this file.';
  for (const [pattern, meaning] of MEANINGS) {
    if (pattern.test(message)) return meaning;
  }
  return 'This file could not be converted.';
}

/**
 * The note on how the moves were read; null when there is nothing to say.
 * @param {MaskReading} reading
 * @returns {{ level: 'note' | 'warning', text: string } | null}
 */
export function maskNote(reading) {
  if (reading === 1) {
    return { level: 'note', text: 'moves read with a mask recovered from this file' };
  }
  if (reading === 2) {
    return {
      level: 'warning',
      text:
        'the moves do not decode with the standard mask, and none could be recovered: ' +
        'the file may come from an editor that masks moves differently',
    };
  }
  return null;
}
