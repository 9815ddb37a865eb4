// The page's reader of DhtmlXQ documents (web/src/document.js) on hand-made
// documents: tag values holding any byte, the branches of nested and
// unreachable variations, the moves offered at a position, the numbers of
// the variations as a reader counts them, and comments.
//   node --test document_test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { isDocument, Navigator, read, readGame } from '../src/document.js';
import { documentOf, START } from './documents.mjs';

test('tag values hold brackets, line breaks and NUL bytes', () => {
  const doc = read(
    documentOf([
      ['title', '[a]\r\n\0b'],
      ['red', '\xBA\xEC\xB7\xBD'],
      ['black', ''],
    ]),
    'gbk',
  );
  assert.equal(doc.title, '[a]\r\n\0b');
  assert.equal(doc.red, '红方');
  assert.equal(doc.black, '');
  assert.equal(doc.event, '');
  assert.equal(isDocument(documentOf([])), true);
  assert.equal(isDocument(new Uint8Array(Buffer.from('**Error**: x\r\n'))), false);
});

test('branches: nested variations, lines, moves offered, comments', () => {
  // Main line A B C D; 1 replaces B (X Y Z); 2 replaces Y inside 1 (P Q);
  // 3 replaces C on the main line; 4 replaces A. 5 has no parent, 6 and 7
  // are each other's parents: neither can be reached.
  const doc = readGame(
    documentOf([
      ['binit', START],
      ['movelist', '7747706279678070'],
      ['move_0_2_1', '724279671927'],
      ['move_1_3_2', '10221927'],
      ['move_0_3_3', '1022'],
      ['move_0_1_4', '1715'],
      ['move_9_2_5', '0001'],
      ['move_6_2_7', '0001'],
      ['move_7_2_6', '0001'],
      ['comment0', 'start'],
      ['comment2', 'a||b'],
      ['comment1_2', 'x'],
      ['comment2_4', 'q'],
    ]),
    'gbk',
  );
  const ids = doc.branches.list.map((b) => b.id);
  assert.deepEqual(ids, [0, 1, 2, 3, 4]);
  const nav = new Navigator(doc.branches);
  /** @param {number} id */
  const line = (id) => nav.line(id).map((e) => `${e.move.from}${e.move.to}:${e.branch}:${e.ply}`);
  assert.deepEqual(line(0), ['7747:0:1', '7062:0:2', '7967:0:3', '8070:0:4']);
  assert.deepEqual(line(1), ['7747:0:1', '7242:1:2', '7967:1:3', '1927:1:4']);
  assert.deepEqual(line(2), ['7747:0:1', '7242:1:2', '1022:2:3', '1927:2:4']);
  assert.deepEqual(line(3), ['7747:0:1', '7062:0:2', '1022:3:3']);
  assert.deepEqual(line(4), ['1715:4:1']);
  /** @param {number} id @param {number} ply */
  const offered = (id, ply) =>
    nav.options(id, ply).map((o) => `${o.branch}/${o.owner}:${o.move.from}${o.move.to}`);
  /** @type {[string, number, number, string[]][]} */
  const cases = [
    ['start', 0, 0, ['0/0:7747', '4/4:1715']],
    ['main line after B', 0, 2, ['0/0:7967', '3/3:1022']],
    ['variation 1 after X', 1, 2, ['1/1:7967', '2/2:1022']],
    ['main line after A', 0, 1, ['0/0:7062', '1/1:7242']],
    ["inside 2, before its parent's move", 2, 1, ['2/1:7242']],
    ['end of the main line', 0, 4, []],
  ];
  for (const [name, id, ply, expected] of cases) assert.deepEqual(offered(id, ply), expected, name);
  /** @type {Record<string, string | undefined>} */
  const comments = {
    '0_0': 'start',
    '0_2': 'a\nb',
    '1_2': 'x',
    '2_4': 'q',
    '0_1': undefined,
    '1_4': undefined,
  };
  for (const [key, text] of Object.entries(comments)) assert.equal(doc.comment(key), text, key);
  assert.equal(doc.binit, START);
});

test('variations are numbered as a reader meets them', () => {
  /** @type {[string, [string, string][], Record<number, number>][]} */
  const cases = [
    [
      // The core numbers branches in file order, which lists the last
      // branch point of the main line first.
      'by ply along the main line, not by branch number',
      [
        ['movelist', '7747706279678070'],
        ['move_0_4_1', '1022'],
        ['move_0_3_2', '1022'],
        ['move_0_2_3', '7242'],
      ],
      { 0: 0, 3: 1, 2: 2, 1: 3 },
    ],
    [
      "a variation's own variations right after it",
      [
        ['movelist', '7747706279678070'],
        ['move_0_2_7', '724279671927'],
        ['move_0_4_5', '1022'],
        ['move_7_3_9', '1022'],
        ['move_7_4_8', '1022'],
      ],
      { 7: 1, 9: 2, 8: 3, 5: 4 },
    ],
    [
      'two at one ply in document order; an empty one has no number',
      [
        ['movelist', '7747706279678070'],
        ['move_0_2_4', '7242'],
        ['move_0_2_2', ''],
        ['move_0_2_3', '1022'],
      ],
      { 4: 1, 2: 0, 3: 2 },
    ],
  ];
  for (const [name, tags, expected] of cases) {
    const game = readGame(documentOf([['binit', START], ...tags]), 'gbk');
    const nav = new Navigator(game.branches);
    const numbers = Object.fromEntries(
      Object.keys(expected).map((id) => [id, nav.variationNumber(Number(id))]),
    );
    assert.deepEqual(numbers, expected, name);
  }
});

test('a deep tree of nested variations is numbered without running out of stack', () => {
  /** @type {[string, string][]} */
  const tags = [['movelist', '7747']];
  for (let i = 1; i <= 20000; i++) tags.push([`move_${i - 1}_1_${i}`, '7747']);
  const game = readGame(documentOf(tags), 'gbk');
  const nav = new Navigator(game.branches);
  assert.equal(nav.variationNumber(20000), 20000);
});
