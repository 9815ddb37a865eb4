// Moves in the notation that Chinese players write: the piece, the file it
// stands on, the direction (进 forward, 退 back, 平 along the rank) and then
// the file it goes to or the number of ranks it goes. Red's files are
// counted from red's right in Chinese numerals, black's from black's right
// in digits. Where pieces of a kind share a file, the file gives way to the
// piece's place on it, counted from the front (the side of the opponent):
// two pieces 前 and 后; three pawns 前, 中 and 后; four or five pawns 一 to
// 五. Where two files each hold two or more pawns, the file is named after
// the piece too (前兵七进一). Advisors and elephants on one file need no
// such word: the one that can go back is the front one, the one that can go
// forward the rear one. The names follow the script of the game's encoding.

import { square } from './position.js';

/** @import { Move, PieceKind, Position, Script, Side } from './types' */

/**
 * @typedef {object} Words
 * @property {Record<Side, Record<PieceKind, string>>} pieces
 * @property {{ forward: string, back: string, along: string }} verbs
 * @property {string[]} two front and rear
 * @property {string[]} three front, middle and rear
 * @property {[string, string]} river the river's two words, left and right
 */

/** @type {Record<Script, Words>} */
export const WORDS = {
  simplified: {
    pieces: {
      red: { R: '车', N: '马', B: '相', A: '仕', K: '帅', C: '炮', P: '兵' },
      black: { R: '车', N: '马', B: '象', A: '士', K: '将', C: '炮', P: '卒' },
    },
    verbs: { forward: '进', back: '退', along: '平' },
    two: ['前', '后'],
    three: ['前', '中', '后'],
    river: ['楚 河', '汉 界'],
  },
  traditional: {
    pieces: {
      red: { R: '俥', N: '傌', B: '相', A: '仕', K: '帥', C: '炮', P: '兵' },
      black: { R: '車', N: '馬', B: '象', A: '士', K: '將', C: '砲', P: '卒' },
    },
    verbs: { forward: '進', back: '退', along: '平' },
    two: ['前', '後'],
    three: ['前', '中', '後'],
    river: ['楚 河', '漢 界'],
  },
};

const RED_NUMBERS = '一二三四五六七八九';
const BLACK_NUMBERS = '１２３４５６７８９';
/** Four or five pawns on one file, counted from the front. */
const ORDINALS = '一二三四五';

/**
 * The move in notation, from the position before it; the two squares when
 * no piece stands on the first one.
 * @param {Position} position
 * @param {Move} move
 * @param {Script} script
 * @returns {string}
 */
export function notation(position, move, script) {
  const piece = position.get(move.from);
  const a = square(move.from);
  const b = square(move.to);
  if (!piece || !a || !b) return `${move.from}-${move.to}`;
  const words = WORDS[script];
  const red = piece.side === 'red';
  /** @param {number} n 1..9 */
  const number = (n) => (red ? RED_NUMBERS : BLACK_NUMBERS)[n - 1];
  /** @param {number} x */
  const file = (x) => (red ? 9 - x : x + 1);
  const name = words.pieces[piece.side][piece.kind];

  // The pieces of the same side and kind, file by file, each file's from
  // the front: for red the top of the board, for black the bottom.
  /** @type {Map<number, number[]>} */
  const files = new Map();
  for (const [code, other] of position) {
    if (other.side !== piece.side || other.kind !== piece.kind) continue;
    const s = square(code);
    if (!s) continue;
    const ranks = files.get(s.x) ?? [];
    ranks.push(s.y);
    files.set(s.x, ranks);
  }
  const here = (files.get(a.x) ?? []).sort((p, q) => (red ? p - q : q - p));
  let head = name + number(file(a.x));
  if (here.length >= 2 && piece.kind !== 'A' && piece.kind !== 'B') {
    const place = here.indexOf(a.y);
    const qualifier =
      here.length === 2
        ? words.two[place]
        : here.length === 3
          ? words.three[place]
          : ORDINALS[place];
    const crowded = [...files].filter(([, ranks]) => ranks.length >= 2).length;
    head = qualifier + name + (crowded >= 2 ? number(file(a.x)) : '');
  }

  const forward = red ? a.y - b.y : b.y - a.y;
  if (forward === 0) return head + words.verbs.along + number(file(b.x));
  const verb = forward > 0 ? words.verbs.forward : words.verbs.back;
  // Horses, elephants and advisors name the file they go to; the others
  // the number of ranks.
  const diagonal = piece.kind === 'N' || piece.kind === 'B' || piece.kind === 'A';
  return head + verb + number(diagonal ? file(b.x) : Math.abs(forward));
}
