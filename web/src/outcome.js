// What a conversion's outcome means: the core's judgement in the words that
// every surface uses (the batch command prints the same line after a
// file's name), what to do about it, the status line's count, and the note
// on how the moves were unmasked. Everything here is a plain function of
// the result, so that the list and its tests read the same words.

/** @import { Judgement, MaskReading, Outcome } from './types' */

/**
 * The status line once nothing is converting.
 * @param {{ converted: number, problem: number, failed: number }} counts
 * @returns {string}
 */
export function countLine({ converted, problem, failed }) {
  /** @param {number} n */
  const files = (n) => `${n} ${n === 1 ? 'file' : 'files'}`;
  const parts = [
    [converted, 'converted'],
    [problem, 'converted with a problem'],
    [failed, 'could not be converted'],
  ].filter(([n]) => n !== 0);
  if (parts.length === 0) return '';
  if (parts.length === 1) return `${files(Number(parts[0][0]))} ${parts[0][1]}.`;
  const all = converted + problem + failed;
  return `${files(all)}: ${parts.map(([n, words]) => `${n} ${words}`).join(', ')}.`;
}

/**
 * The version byte of an XQF file as the judgement writes it: 10 is "1.0".
 * @param {number} version
 */
const versionText = (version) => `${Math.floor(version / 10)}.${version % 10}`;

/**
 * @param {string} line
 * @param {string} advice
 * @returns {Outcome}
 */
const failed = (line, advice) => ({ kind: 'failed', line, advice, maskNote: null });

const NOT_A_GAME_ADVICE = 'Choose a game file (.xqf) saved by a Chinese-chess editor.';

// The program's messages (xqf/header.h, app/conversion.cpp) when a file
// gives no document, each with the judgement's line and what to do.
/** @type {{ pattern: RegExp, outcome: (input: Uint8Array | null, found: RegExpExecArray) => Outcome }[]} */
const FAILURES = [
  {
    pattern: /File Size less than (\d+) byte/,
    outcome: (_, found) =>
      failed(
        `not an XQF game file: shorter than ${found[1]} bytes`,
        `${NOT_A_GAME_ADVICE} If this was one, it has been cut off: find a whole copy.`,
      ),
  },
  {
    pattern: /This File is not XQF file/,
    outcome: () =>
      failed('not an XQF game file: it does not start with the XQF mark', NOT_A_GAME_ADVICE),
  },
  {
    pattern: /Ver < 1\.0 Or Ver > 1\.8/,
    outcome: (input) =>
      failed(
        `not an XQF game file: version ${versionText(input?.[2] ?? 0)} is not one of 1.0 to 1.8`,
        'Export the game again from the editor it came from, as XQF 1.0 to 1.8.',
      ),
  },
  {
    pattern: /Out of memory/,
    outcome: () => failed('could not be read: out of memory', 'Close other tabs and try again.'),
  },
];

/**
 * A file that gave no document: the program's message (its output) in the
 * judgement's words.
 * @param {string} message the program's text, decoded
 * @param {Uint8Array | null} input the file's bytes, when the page has them
 * @returns {Outcome}
 */
export function failureOutcome(message, input) {
  const text = message.trim();
  if (text === '') return failed('could not be read: the converter wrote nothing', '');
  for (const { pattern, outcome } of FAILURES) {
    const found = pattern.exec(text);
    if (found) return outcome(input, found);
  }
  return failed(`could not be read: ${text.replace(/^\*\*Error\*\*:\s*/, '')}`, '');
}

/**
 * A file that the page could not hand to the core.
 * @param {'unreadable' | string} error
 * @returns {Outcome}
 */
export function unreadableOutcome(error) {
  return error === 'unreadable'
    ? failed(
        'could not be read: the browser could not read the file',
        'Check that the file is still where it was and choose it again.',
      )
    : error === 'out of memory'
      ? failed('could not be read: out of memory', 'Close other tabs and try again.')
      : failed(`could not be read: ${error}`, '');
}

/** @param {number} n the ply of the stop */
function playedBefore(n) {
  if (n <= 1) return 'The board plays none of its moves.';
  return `The board plays the ${n === 2 ? 'ply' : `${n - 1} plies`} before it.`;
}

/**
 * The outcome of a file that gave a document.
 * @param {Judgement} judgement
 * @returns {Outcome}
 */
export function documentOutcome(judgement) {
  const { reading, stop, stopPly: n } = judgement;
  /**
   * @param {string} line
   * @param {string} advice
   * @returns {Outcome}
   */
  const problem = (line, advice) => ({ kind: 'problem', line, advice, maskNote: null });
  if (reading === 2) {
    return problem(
      'moves unreadable: do not post this document; export the game again from the editor it came from',
      'The header texts are right, the moves are not: the board shows none of them.',
    );
  }
  if (stop === 1) {
    return problem(
      `stops early at ply ${n}: move ${n} is not legal in its position; the file may be damaged from there`,
      `${playedBefore(n)} Check the game before you post it, or export it again from the ` +
        'editor it came from.',
    );
  }
  if (stop === 2) {
    return problem(
      `stops early at ply ${n}: the file ends inside the game`,
      'The file was cut off, perhaps while it was copied or downloaded: find a whole copy and ' +
        'convert that.',
    );
  }
  if (stop === 3) {
    return problem(
      `stops early at ply ${n}: record ${judgement.stopNode} is damaged`,
      'Export the game again from the editor it came from.',
    );
  }
  return {
    kind: 'converted',
    line:
      reading === 3
        ? 'converted; moves read with a mask learned from the other files'
        : 'converted',
    advice: '',
    maskNote: maskNote(reading),
  };
}

/**
 * The note on how the moves were read; null when there is nothing to say
 * (unreadable moves are the judgement's own line).
 * @param {MaskReading} reading
 * @returns {string | null}
 */
export function maskNote(reading) {
  if (reading === 1) return 'moves read with a mask recovered from this file';
  if (reading === 3) return 'moves read with a mask learned from the other files';
  return null;
}
