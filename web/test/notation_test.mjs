// The board's move notation (web/src/notation.js) on a table of positions:
// each case the pieces on the board, the move and the text expected.
//   node --test notation_test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { notation } from '../src/notation.js';
import { startPosition } from '../src/position.js';

/** @import { PieceKind, Position, Script } from '../src/types' */

const START = '8979695949392919097717866646260600102030405060708012720323436383';

/**
 * A position from words like "R14 p26": the piece's letter (red upper case,
 * black lower case) and its square "xy", file 0..8 from the left and rank
 * 0..9 from the top, red at the bottom.
 * @param {string} pieces
 * @returns {Position}
 */
function board(pieces) {
  /** @type {Position} */
  const position = new Map();
  for (const word of pieces.split(' ')) {
    const letter = word[0];
    const kind = /** @type {PieceKind} */ (letter.toUpperCase());
    position.set(word.slice(1), { side: letter === kind ? 'red' : 'black', kind });
  }
  return position;
}

/** @type {[string, Position, string, string][]} */
const SIMPLIFIED = [
  // One piece of its kind on its file: the piece and its file.
  ['red cannon along the rank', startPosition(START), '7747', '炮二平五'],
  ['black horse forward', startPosition(START), '7062', '马８进７'],
  ['black cannon along the rank', startPosition(START), '7242', '炮８平５'],
  ['red rook forward, ranks', startPosition(START), '8987', '车一进二'],
  ['red horse forward, file', startPosition(START), '7967', '马二进三'],
  ['red elephant', startPosition(START), '2947', '相七进五'],
  ['red advisor', startPosition(START), '3948', '仕六进五'],
  ['black advisor', startPosition(START), '5041', '士６进５'],
  ['black elephant', startPosition(START), '2042', '象３进５'],
  ['red king forward', startPosition(START), '4948', '帅五进一'],
  ['red king along', board('K48 k40'), '4838', '帅五平六'],
  ['black king back', board('K49 k41'), '4140', '将５退１'],
  ['black rook back', board('r05 K49 k40'), '0501', '车１退４'],
  ['red rook back', board('R14 K49 k40'), '1418', '车八退四'],
  ['black pawn along', board('p26 K49 k40'), '2636', '卒３平４'],
  ['red pawn forward', board('P66 K49 k40'), '6665', '兵三进一'],
  ['red horse back', board('N67 K49 k40'), '6779', '马三退二'],
  ['another kind on the file changes nothing', board('R14 C16 K49 k40'), '1412', '车八进二'],
  // Two pieces of a kind on one file: 前 and 后, counted from the front.
  ['red rooks: the front one', board('R14 R16 K49 k40'), '1412', '前车进二'],
  ['red rooks: the rear one', board('R14 R16 K49 k40'), '1636', '后车平六'],
  ['black horses: the front one', board('n52 n54 K49 k40'), '5466', '前马进７'],
  ['black horses: the rear one', board('n52 n54 K49 k40'), '5240', '后马退５'],
  ['red cannons', board('C72 C77 K49 k40'), '7774', '后炮进三'],
  ['black cannons', board('c12 c17 K49 k40'), '1712', '前炮退５'],
  ['red pawns', board('P43 P44 K49 k40'), '4333', '前兵平六'],
  ['black pawns', board('p45 p46 K49 k40'), '4535', '后卒平４'],
  // Advisors and elephants on one file: no 前 or 后.
  ['red advisors: the top one goes back', board('A37 A39 K48 k40'), '3748', '仕六退五'],
  ['red advisors: the bottom one forward', board('A37 A39 K49 k40'), '3948', '仕六进五'],
  ['red elephants: the front one goes back', board('B25 B29 K49 k40'), '2547', '相七退五'],
  ['black elephants', board('b20 b24 K49 k40'), '2442', '象３退５'],
  // Three pawns on one file: 前, 中 and 后.
  ['red pawns: front', board('P62 P63 P64 K49 k40'), '6261', '前兵进一'],
  ['red pawns: middle', board('P62 P63 P64 K49 k40'), '6373', '中兵平二'],
  ['red pawns: rear', board('P62 P63 P64 K49 k40'), '6454', '后兵平四'],
  ['black pawns: front', board('p25 p26 p27 K49 k40'), '2728', '前卒进１'],
  ['black pawns: middle', board('p25 p26 p27 K49 k40'), '2636', '中卒平４'],
  ['black pawns: rear', board('p25 p26 p27 K49 k40'), '2515', '后卒平２'],
  // Four or five pawns on one file: 一 to 五 from the front.
  ['four red pawns: first', board('P41 P42 P43 P44 K39 k30'), '4131', '一兵平六'],
  ['four red pawns: second', board('P41 P42 P43 P44 K39 k30'), '4252', '二兵平四'],
  ['four red pawns: fourth', board('P41 P42 P43 P44 K39 k30'), '4434', '四兵平六'],
  ['five red pawns: first', board('P40 P41 P42 P43 P44 K39 k30'), '4050', '一兵平四'],
  ['five red pawns: third', board('P40 P41 P42 P43 P44 K39 k30'), '4232', '三兵平六'],
  ['five red pawns: fifth', board('P40 P41 P42 P43 P44 K39 k30'), '4434', '五兵平六'],
  ['four black pawns: first', board('p45 p46 p47 p48 K39 k30'), '4849', '一卒进１'],
  ['four black pawns: fourth', board('p45 p46 p47 p48 K39 k30'), '4535', '四卒平４'],
  // Two files each with two or more pawns: the file is named too.
  ['red: two files of two, front', board('P22 P23 P62 P63 K49 k40'), '2221', '前兵七进一'],
  ['red: two files of two, rear', board('P22 P23 P62 P63 K49 k40'), '2333', '后兵七平六'],
  ['red: the other file', board('P22 P23 P62 P63 K49 k40'), '6261', '前兵三进一'],
  ['red: three and two, middle', board('P22 P23 P62 P63 P64 K49 k40'), '6373', '中兵三平二'],
  ['black: two files of two', board('p26 p27 p66 p67 K49 k40'), '6768', '前卒７进１'],
  ['black: two files of two, rear', board('p26 p27 p66 p67 K49 k40'), '2616', '后卒３平２'],
  ['two on a file and one elsewhere: no file', board('P24 P62 P63 K49 k40'), '6261', '前兵进一'],
  ['the single pawn elsewhere', board('P24 P62 P63 K49 k40'), '2423', '兵七进一'],
  // No piece on the first square: the squares.
  ['an empty square', startPosition(START), '4444', '44-44'],
  ['a square off the board', startPosition(START), '7799', '77-99'],
];

test('notation in simplified script, both sides, every kind', () => {
  for (const [name, position, move, expected] of SIMPLIFIED) {
    const text = notation(position, { from: move.slice(0, 2), to: move.slice(2) }, 'simplified');
    assert.equal(text, expected, name);
  }
});

/** @type {[string, Position, string, string][]} */
const TRADITIONAL = [
  ['red cannon', startPosition(START), '7747', '炮二平五'],
  ['black horse', startPosition(START), '7062', '馬８進７'],
  ['black cannon', startPosition(START), '7242', '砲８平５'],
  ['red horse', startPosition(START), '7967', '傌二進三'],
  ['red rook', startPosition(START), '8987', '俥一進二'],
  ['red king', startPosition(START), '4948', '帥五進一'],
  ['black king', board('K49 k41'), '4140', '將５退１'],
  ['rear red rook', board('R14 R16 K49 k40'), '1636', '後俥平六'],
  ['middle of three red pawns', board('P62 P63 P64 K49 k40'), '6373', '中兵平二'],
  ['rear black pawn of three', board('p25 p26 p27 K49 k40'), '2515', '後卒平２'],
  ['two files of black pawns', board('p26 p27 p66 p67 K49 k40'), '6768', '前卒７進１'],
];

test('notation in traditional script', () => {
  for (const [name, position, move, expected] of TRADITIONAL) {
    const text = notation(position, { from: move.slice(0, 2), to: move.slice(2) }, 'traditional');
    assert.equal(text, expected, name);
  }
});

test('the script decides every word', () => {
  /** @type {Script[]} */
  const scripts = ['simplified', 'traditional'];
  const texts = scripts.map((script) =>
    notation(board('R14 R16 K49 k40'), { from: '16', to: '18' }, script),
  );
  assert.deepEqual(texts, ['后车退二', '後俥退二']);
});
