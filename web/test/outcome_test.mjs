// What a conversion's outcome says (web/src/outcome.js): the status line's
// count, the judgement in the words every surface uses, what to do, and the
// note on how the moves were unmasked.
//   node --test outcome_test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  countLine,
  documentOutcome,
  failureOutcome,
  maskNote,
  unreadableOutcome,
} from '../src/outcome.js';

/** @import { Judgement } from '../src/types' */

test('the status line counts converted, with a problem and failed files apart', () => {
  const cases = [
    { counts: { converted: 0, problem: 0, failed: 0 }, line: '' },
    { counts: { converted: 1, problem: 0, failed: 0 }, line: '1 file converted.' },
    { counts: { converted: 2, problem: 0, failed: 0 }, line: '2 files converted.' },
    { counts: { converted: 0, problem: 1, failed: 0 }, line: '1 file converted with a problem.' },
    { counts: { converted: 0, problem: 0, failed: 2 }, line: '2 files could not be converted.' },
    {
      counts: { converted: 12, problem: 4, failed: 0 },
      line: '16 files: 12 converted, 4 converted with a problem.',
    },
    {
      counts: { converted: 1, problem: 0, failed: 1 },
      line: '2 files: 1 converted, 1 could not be converted.',
    },
    {
      counts: { converted: 11, problem: 4, failed: 1 },
      line: '16 files: 11 converted, 4 converted with a problem, 1 could not be converted.',
    },
  ];
  for (const { counts, line } of cases) {
    assert.equal(countLine(counts), line, JSON.stringify(counts));
  }
});

test("each of the program's messages as the judgement's line, with what to do", () => {
  const cases = [
    {
      message: '**Error**: File Size less than 496 byte.',
      version: 18,
      line: 'not an XQF game file: shorter than 496 bytes',
      advice: /Choose a game file/,
    },
    {
      message: '**Error**: This File is not XQF file.',
      version: 18,
      line: 'not an XQF game file: it does not start with the XQF mark',
      advice: /Choose a game file/,
    },
    {
      message: '**Error**: Ver < 1.0 Or Ver > 1.8',
      version: 19,
      line: 'not an XQF game file: version 1.9 is not one of 1.0 to 1.8',
      advice: /Export the game again from the editor it came from/,
    },
    {
      message: '**Error**: Ver < 1.0 Or Ver > 1.8',
      version: 9,
      line: 'not an XQF game file: version 0.9 is not one of 1.0 to 1.8',
      advice: /Export the game again/,
    },
    {
      message: '**Error**: Out of memory while expanding memory stream',
      version: 18,
      line: 'could not be read: out of memory',
      advice: /Close other tabs/,
    },
    {
      message: '',
      version: 18,
      line: 'could not be read: the converter wrote nothing',
      advice: /^$/,
    },
    {
      message: '**Error**: something new',
      version: 18,
      line: 'could not be read: something new',
      advice: /^$/,
    },
  ];
  for (const { message, version, line, advice } of cases) {
    const input = new Uint8Array(496);
    input[2] = version;
    const outcome = failureOutcome(message, input);
    assert.equal(outcome.kind, 'failed', message);
    assert.equal(outcome.line, line, message);
    assert.match(outcome.advice, advice, message);
  }
  assert.equal(
    unreadableOutcome('unreadable').line,
    'could not be read: the browser could not read the file',
  );
});

test('the judgement of a document in the words every surface uses', () => {
  /** @type {Judgement} */
  const good = { converted: true, reading: 0, stop: 0, stopPly: 0, stopNode: 0, plies: 40 };
  /** @type {{ name: string, judgement: Judgement, kind: string, line: string, advice: RegExp }[]} */
  const cases = [
    { name: 'standard', judgement: good, kind: 'converted', line: 'converted', advice: /^$/ },
    {
      name: 'recovered',
      judgement: { ...good, reading: 1 },
      kind: 'converted',
      line: 'converted',
      advice: /^$/,
    },
    {
      name: 'learned',
      judgement: { ...good, reading: 3 },
      kind: 'converted',
      line: 'converted; moves read with a mask learned from the other files',
      advice: /^$/,
    },
    {
      name: 'unreadable',
      judgement: { ...good, reading: 2, stop: 1, stopPly: 1, stopNode: 1 },
      kind: 'problem',
      line:
        'moves unreadable: do not post this document; ' +
        'export the game again from the editor it came from',
      advice: /board shows none/,
    },
    {
      name: 'illegal move',
      judgement: { ...good, stop: 1, stopPly: 47, stopNode: 47 },
      kind: 'problem',
      line:
        'stops early at ply 47: move 47 is not legal in its position; ' +
        'the file may be damaged from there',
      advice: /The board plays the 46 plies before it\. .*export it again/,
    },
    {
      name: 'illegal second move',
      judgement: { ...good, stop: 1, stopPly: 2, stopNode: 2 },
      kind: 'problem',
      line:
        'stops early at ply 2: move 2 is not legal in its position; ' +
        'the file may be damaged from there',
      advice: /The board plays the ply before it\./,
    },
    {
      name: 'cut off',
      judgement: { ...good, stop: 2, stopPly: 8, stopNode: 8 },
      kind: 'problem',
      line: 'stops early at ply 8: the file ends inside the game',
      advice: /find a whole copy/,
    },
    {
      name: 'damaged record',
      judgement: { ...good, stop: 3, stopPly: 5, stopNode: 9 },
      kind: 'problem',
      line: 'stops early at ply 5: record 9 is damaged',
      advice: /Export the game again/,
    },
  ];
  for (const { name, judgement, kind, line, advice } of cases) {
    const outcome = documentOutcome(judgement);
    assert.equal(outcome.kind, kind, name);
    assert.equal(outcome.line, line, name);
    assert.match(outcome.advice, advice, name);
  }
});

test('how the moves were read, as a note', () => {
  const cases = [
    { reading: /** @type {const} */ (0), note: null },
    { reading: /** @type {const} */ (1), note: 'moves read with a mask recovered from this file' },
    { reading: /** @type {const} */ (2), note: null },
    {
      reading: /** @type {const} */ (3),
      note: 'moves read with a mask learned from the other files',
    },
  ];
  for (const { reading, note } of cases) assert.equal(maskNote(reading), note, String(reading));
});
