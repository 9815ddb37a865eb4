// What a conversion's outcome says to a poster (web/src/outcome.js): the
// status line's count, the program's messages in plain words, and the note
// on how the moves were unmasked.
//   node --test outcome_test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { countLine, explainFailure, maskNote } from '../src/outcome.js';

test('the status line counts converted and failed files apart', () => {
  /** @type {[number, number, string][]} */
  const cases = [
    [0, 0, ''],
    [1, 0, '1 file converted.'],
    [2, 0, '2 files converted.'],
    [0, 1, '1 file could not be converted.'],
    [0, 2, '2 files could not be converted.'],
    [1, 1, '1 file converted, 1 could not be.'],
    [20, 3, '20 files converted, 3 could not be.'],
  ];
  for (const [converted, failed, line] of cases) {
    assert.equal(countLine(converted, failed), line, `${converted} and ${failed}`);
  }
});

test("each of the program's messages in plain words", () => {
  /** @type {[string, RegExp][]} */
  const cases = [
    ['**Error**: File Size less than 496 byte.', /too short to be a game/],
    ['**Error**: This File is not XQF file.', /^This is not an XQF game file\.$/],
    ['**Error**: Ver < 1.0 Or Ver > 1.8', /version that Pelorin cannot read/],
    ['**Error**: Out of memory', /ran out of memory/],
    ['**Error**: Out of memory while expanding memory stream', /ran out of memory/],
    ['', /wrote nothing/],
    ['**Error**: something new', /^This file could not be converted\.$/],
  ];
  for (const [message, words] of cases) {
    const text = explainFailure(message);
    assert.match(text, words, message);
    assert.doesNotMatch(text, /\*\*/, message);
  }
});

test('how the moves were read, as a note or a warning', () => {
  assert.equal(maskNote(0), null);
  assert.deepEqual(maskNote(1), {
    level: 'note',
    text: 'moves read with a mask recovered from this file',
  });
  assert.deepEqual(maskNote(2), {
    level: 'warning',
    text:
      'the moves do not decode with the standard mask, and none could be recovered: ' +
      'the file may come from an editor that masks moves differently',
  });
});
