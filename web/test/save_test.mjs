// The zip of Download all (web/src/save.js): good documents at the top,
// those whose game stops early in a folder of their own, those whose moves
// are unreadable left out, a note on both, and words that say which.
//   node --test save_test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { packDocuments } from '../src/save.js';

/** @import { Packed } from '../src/save.js' */

const doc = new Uint8Array([0x5b]);
/** @type {Record<string, Packed>} */
const FILES = {
  good: { name: 'good.xqf', output: doc, kind: 'converted', unreadable: false, line: 'converted' },
  cut: {
    name: 'cut.xqf',
    output: doc,
    kind: 'problem',
    unreadable: false,
    line: 'stops early at ply 8: the file ends inside the game',
  },
  masked: {
    name: 'masked.xqf',
    output: doc,
    kind: 'problem',
    unreadable: true,
    line: 'moves unreadable: do not post this document; export the game again from the editor it came from',
  },
  text: {
    name: 'notes.xqf',
    output: null,
    kind: 'failed',
    unreadable: false,
    line: 'not an XQF game file: shorter than 496 bytes',
  },
};

test('what goes where in the zip, and what the page says of it', () => {
  const cases = [
    {
      name: 'only good documents',
      list: [FILES.good, { ...FILES.good }, FILES.text],
      paths: ['good (2).txt', 'good.txt'],
      said: 'Downloaded 2 documents.',
    },
    {
      name: 'one that stops early',
      list: [FILES.good, FILES.cut],
      paths: ['NOTE.txt', 'good.txt', 'stops early/cut.txt'],
      said:
        'Downloaded 1 document. 1 document whose game stops early is in the folder ' +
        '“stops early”, with a note (NOTE.txt).',
    },
    {
      name: 'one unreadable',
      list: [FILES.good, FILES.masked],
      paths: ['NOTE.txt', 'good.txt'],
      said: 'Downloaded 1 document. 1 document with unreadable moves was left out, as NOTE.txt says.',
    },
    {
      name: 'all kinds',
      list: [FILES.good, FILES.cut, FILES.masked, FILES.text],
      paths: ['NOTE.txt', 'good.txt', 'stops early/cut.txt'],
      said:
        'Downloaded 1 document. 1 document whose game stops early is in the folder ' +
        '“stops early”, with a note (NOTE.txt). 1 document with unreadable moves was left out.',
    },
    {
      name: 'a game named like the note',
      list: [{ ...FILES.good, name: 'NOTE.xqf' }, FILES.cut],
      paths: ['NOTE (2).txt', 'NOTE.txt', 'stops early/cut.txt'],
      said:
        'Downloaded 1 document. 1 document whose game stops early is in the folder ' +
        '“stops early”, with a note (NOTE.txt).',
    },
  ];
  for (const { name, list, paths, said } of cases) {
    const pack = packDocuments(list);
    assert.deepEqual(Object.keys(pack.files).sort(), paths, name);
    assert.equal(pack.said, said, name);
  }
  const note = new TextDecoder().decode(
    packDocuments([FILES.cut, FILES.masked]).files['NOTE.txt'][0],
  );
  assert.equal(
    note,
    'In the folder "stops early": the game stops early.\r\n' +
      'stops early/cut.txt: stops early at ply 8: the file ends inside the game\r\n' +
      '\r\n' +
      'Left out: the moves are unreadable.\r\n' +
      'masked.xqf: moves unreadable: do not post this document; ' +
      'export the game again from the editor it came from\r\n',
  );
});
