// Which moves the board plays: a move is legal when the piece on its first
// square belongs to the side to move and may go to the second by its own
// rule (the horse's leg, the elephant's eye, the palace, the river, the
// cannon's screen), check aside. The side of the main line's first move
// moves first, and the sides alternate from there, on every line. The core
// judges a file's main line by the same rule (rules/board.h), so that the
// board stops where the core's judgement says the game stops.
//
// Squares are "xy" (position.js): file 0..8 from the left, rank 0..9 from
// the top, black at the top.

import { applyMove, square, startPosition } from './position.js';

/** @import { LineEntry, Move, Position, Side } from './types' */

/**
 * @param {{ x: number, y: number }} at
 * @param {Side} side
 */
function inPalace(at, side) {
  return at.x >= 3 && at.x <= 5 && (side === 'red' ? at.y >= 7 : at.y <= 2);
}

/**
 * @param {number} y
 * @param {Side} side
 */
function onOwnHalf(y, side) {
  return side === 'red' ? y >= 5 : y <= 4;
}

/**
 * @param {Position} position
 * @param {number} x
 * @param {number} y
 */
const occupied = (position, x, y) => position.has(`${x}${y}`);

/**
 * Whether `side` may play `move` in `position`.
 * @param {Position} position
 * @param {Move} move
 * @param {Side} side
 * @returns {boolean}
 */
export function isLegal(position, move, side) {
  const a = square(move.from);
  const b = square(move.to);
  if (!a || !b) return false;
  const piece = position.get(move.from);
  if (!piece || piece.side !== side) return false;
  const target = position.get(move.to);
  if (target && target.side === side) return false;
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const adx = Math.abs(dx);
  const ady = Math.abs(dy);
  switch (piece.kind) {
    case 'K':
      return adx + ady === 1 && inPalace(b, side);
    case 'A':
      return adx === 1 && ady === 1 && inPalace(b, side);
    case 'B':
      return (
        adx === 2 &&
        ady === 2 &&
        onOwnHalf(b.y, side) &&
        !occupied(position, a.x + dx / 2, a.y + dy / 2)
      );
    case 'N':
      if (!((adx === 1 && ady === 2) || (adx === 2 && ady === 1))) return false;
      return adx === 2
        ? !occupied(position, a.x + dx / 2, a.y)
        : !occupied(position, a.x, a.y + dy / 2);
    case 'P': {
      const forward = side === 'red' ? -1 : 1;
      return (dx === 0 && dy === forward) || (adx === 1 && dy === 0 && !onOwnHalf(a.y, side));
    }
    default:
      return straightMove(position, a, b, piece.kind === 'C' && target !== undefined);
  }
}

/**
 * A rook's or cannon's move along a file or rank: nothing between, or,
 * for a cannon's capture, exactly one piece.
 * @param {Position} position
 * @param {{ x: number, y: number }} a
 * @param {{ x: number, y: number }} b
 * @param {boolean} screened
 */
function straightMove(position, a, b, screened) {
  if ((a.x !== b.x) === (a.y !== b.y)) return false;
  const sx = Math.sign(b.x - a.x);
  const sy = Math.sign(b.y - a.y);
  let between = 0;
  for (let x = a.x + sx, y = a.y + sy; x !== b.x || y !== b.y; x += sx, y += sy) {
    if (occupied(position, x, y)) between++;
  }
  return between === (screened ? 1 : 0);
}

/**
 * The side that moves first: the side of the piece on the first square of
 * the main line's first move; null when no piece stands there.
 * @param {Position} start
 * @param {Move | undefined} firstMove
 * @returns {Side | null}
 */
export function firstMover(start, firstMove) {
  return (firstMove && start.get(firstMove.from)?.side) ?? null;
}

/**
 * The side that plays ply `ply` (1 is the first move).
 * @param {Side} first
 * @param {number} ply
 * @returns {Side}
 */
export function sideAtPly(first, ply) {
  if (ply % 2 === 1) return first;
  return first === 'red' ? 'black' : 'red';
}

/**
 * How many plies of `line` are legal, each in the position the ones before
 * it leave: the line stops before the first that is not.
 * @param {string} binit
 * @param {LineEntry[]} line
 * @param {Side | null} first
 * @returns {number}
 */
export function legalPlies(binit, line, first) {
  if (!first) return 0;
  const position = startPosition(binit);
  for (let i = 0; i < line.length; i++) {
    if (!isLegal(position, line[i].move, sideAtPly(first, i + 1))) return i;
    applyMove(position, line[i].move);
  }
  return line.length;
}
