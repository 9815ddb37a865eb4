// Which moves the board plays (web/src/rules.js): each piece's rule, the
// side to move, and a line cut at its first move that is not legal.
//   node --test rules_test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { firstMover, isLegal, legalPlies, sideAtPly } from '../src/rules.js';
import { applyMove, startPosition } from '../src/position.js';
import { START } from './documents.mjs';

/** @import { LineEntry, Side } from '../src/types' */

/**
 * The start position after `moves` ("7747 7062 ...").
 * @param {string} moves
 */
function after(moves) {
  const position = startPosition(START);
  for (const m of moves.split(' ').filter(Boolean)) {
    applyMove(position, { from: m.slice(0, 2), to: m.slice(2) });
  }
  return position;
}

test('each piece moves by its own rule', () => {
  /** @type {{ name: string, before: string, move: string, side: Side, legal: boolean }[]} */
  const cases = [
    { name: 'cannon along its rank', before: '', move: '7747', side: 'red', legal: true },
    {
      name: 'cannon over a screen to an empty point',
      before: '',
      move: '7737',
      side: 'red',
      legal: true,
    },
    { name: 'cannon captures over one screen', before: '', move: '7770', side: 'red', legal: true },
    {
      name: 'cannon captures over none',
      before: '7747 1242',
      move: '4742',
      side: 'red',
      legal: false,
    },
    { name: 'rook up its file', before: '', move: '8988', side: 'red', legal: true },
    { name: 'rook through a piece', before: '', move: '8986', side: 'red', legal: false },
    { name: 'horse by its leg', before: '', move: '7967', side: 'red', legal: true },
    { name: 'horse with its leg blocked', before: '', move: '7978', side: 'red', legal: false },
    { name: 'elephant two diagonally', before: '', move: '6947', side: 'red', legal: true },
    {
      name: 'elephant across the river',
      before: '6947 4725',
      move: '2543',
      side: 'red',
      legal: false,
    },
    { name: 'advisor inside the palace', before: '', move: '5948', side: 'red', legal: true },
    { name: 'advisor out of it', before: '', move: '3928', side: 'red', legal: false },
    { name: 'king one step', before: '', move: '4948', side: 'red', legal: true },
    { name: 'pawn forward', before: '', move: '6665', side: 'red', legal: true },
    { name: 'pawn sideways before the river', before: '', move: '6656', side: 'red', legal: false },
    {
      name: 'pawn sideways past the river',
      before: '6665 6564',
      move: '6454',
      side: 'red',
      legal: true,
    },
    { name: 'pawn back', before: '', move: '6667', side: 'red', legal: false },
    { name: 'black pawn forward', before: '', move: '0304', side: 'black', legal: true },
    { name: 'the other side’s piece', before: '', move: '7747', side: 'black', legal: false },
    { name: 'onto its own piece', before: '', move: '8979', side: 'red', legal: false },
    { name: 'from an empty point', before: '', move: '4444', side: 'red', legal: false },
    { name: 'to no point', before: '', move: '77H9', side: 'red', legal: false },
    { name: 'from no point', before: '', move: '?299', side: 'red', legal: false },
  ];
  for (const { name, before, move, side, legal } of cases) {
    const m = { from: move.slice(0, 2), to: move.slice(2) };
    assert.equal(isLegal(after(before), m, side), legal, name);
  }
});

test('the first mover is the side of the first move’s piece, and the sides alternate', () => {
  const start = startPosition(START);
  assert.equal(firstMover(start, { from: '77', to: '47' }), 'red');
  assert.equal(firstMover(start, { from: '12', to: '42' }), 'black');
  assert.equal(firstMover(start, { from: '44', to: '45' }), null);
  assert.equal(firstMover(start, undefined), null);
  assert.deepEqual(
    [1, 2, 3, 4].map((ply) => sideAtPly('black', ply)),
    ['black', 'red', 'black', 'red'],
  );
});

test('a line is played up to its first move that is not legal', () => {
  /** @param {string} moves @returns {LineEntry[]} */
  const line = (moves) =>
    moves.split(' ').map((m, i) => ({
      move: { from: m.slice(0, 2), to: m.slice(2) },
      branch: 0,
      ply: i + 1,
    }));
  const cases = [
    { name: 'all legal', moves: '7747 7062 7967 8070', legal: 4 },
    { name: 'the same side twice', moves: '7747 7967', legal: 1 },
    { name: 'nonsense squares', moves: '7747 7062 06H9 8070', legal: 2 },
    { name: 'no piece on the first square', moves: '4445 7062', legal: 0 },
  ];
  for (const { name, moves, legal } of cases) {
    const l = line(moves);
    const first = firstMover(startPosition(START), l[0].move);
    assert.equal(legalPlies(START, l, first), legal, name);
  }
});
