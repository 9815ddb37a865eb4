// The position on the board: the start position from a document's binit
// and the moves played on it. Squares are "xy": file 0..8 from the left,
// rank 0..9 from the top, black at the top.

/** @import { Move, Piece, PieceKind, Position } from './types' */

// binit order: red rook, horse, elephant, advisor, king, advisor, elephant,
// horse, rook, two cannons, five pawns; then black's the same.
/** @type {PieceKind[]} */
const KINDS = ['R', 'N', 'B', 'A', 'K', 'A', 'B', 'N', 'R', 'C', 'C', 'P', 'P', 'P', 'P', 'P'];

/**
 * A square as numbers; null for anything else (99 is a piece off the board).
 * @param {string} code
 * @returns {{ x: number, y: number } | null}
 */
export function square(code) {
  if (!/^[0-8][0-9]$/.test(code)) return null;
  return { x: Number(code[0]), y: Number(code[1]) };
}

/**
 * @param {string} binit 64 digits: the 32 pieces' squares in binit order
 * @returns {Position}
 */
export function startPosition(binit) {
  /** @type {Position} */
  const position = new Map();
  for (let i = 0; i < 32; i++) {
    const code = binit.substr(2 * i, 2);
    if (!square(code)) continue;
    /** @type {Piece} */
    const piece = { side: i < 16 ? 'red' : 'black', kind: KINDS[i % 16] };
    position.set(code, piece);
  }
  return position;
}

/**
 * Plays `move` on `position`; a move from an empty square or to no square
 * changes nothing.
 * @param {Position} position
 * @param {Move} move
 */
export function applyMove(position, move) {
  const piece = position.get(move.from);
  if (!piece || !square(move.to)) return;
  position.delete(move.from);
  position.set(move.to, piece);
}
