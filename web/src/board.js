// The board: the start position from the document's binit, the main line
// and every variation stepped with buttons and the arrow keys, the moves
// that may follow the current one, and the current move's comment. Board
// and pieces are drawn in SVG, in the script of the game's encoding. A line
// is played up to its first move that is not legal (rules.js), and a note
// names that move; a variation that begins with one is not offered.

import { Navigator } from './document.js';
import { html, svg } from './dom.js';
import { notation, WORDS } from './notation.js';
import { applyMove, square, startPosition } from './position.js';
import { firstMover, isLegal, legalPlies, sideAtPly } from './rules.js';

/** @import { Game, Move, MoveOption, PieceKind, Position, Script, Side } from './types' */

/** @type {Record<PieceKind, string>} */
const KIND_WORDS = {
  R: 'rook',
  N: 'horse',
  B: 'elephant',
  A: 'advisor',
  K: 'king',
  C: 'cannon',
  P: 'pawn',
};
const CELL = 50;
const MARGIN = 30;

/** @typedef {'First' | 'Previous' | 'Next' | 'Last'} Step */
/** @type {[Step, string][]} */
const STEPS = [
  ['First', '«'],
  ['Previous', '‹'],
  ['Next', '›'],
  ['Last', '»'],
];
/** @type {Record<string, Step>} */
const KEYS = { ArrowLeft: 'Previous', ArrowRight: 'Next', Home: 'First', End: 'Last' };

/**
 * @param {SVGSVGElement} root
 * @param {Script} script
 */
function drawGrid(root, script) {
  const g = svg('g', { class: 'grid' }, root);
  const x0 = MARGIN;
  const y0 = MARGIN;
  const x8 = MARGIN + 8 * CELL;
  const y9 = MARGIN + 9 * CELL;
  svg(
    'rect',
    { x: x0 - 8, y: y0 - 8, width: 8 * CELL + 16, height: 9 * CELL + 16, class: 'frame' },
    g,
  );
  for (let r = 0; r < 10; r++) {
    svg('line', { x1: x0, y1: y0 + r * CELL, x2: x8, y2: y0 + r * CELL }, g);
  }
  for (let f = 0; f < 9; f++) {
    const x = x0 + f * CELL;
    if (f === 0 || f === 8) {
      svg('line', { x1: x, y1: y0, x2: x, y2: y9 }, g);
    } else {
      svg('line', { x1: x, y1: y0, x2: x, y2: y0 + 4 * CELL }, g);
      svg('line', { x1: x, y1: y0 + 5 * CELL, x2: x, y2: y9 }, g);
    }
  }
  for (const [top, bottom] of [
    [0, 2],
    [7, 9],
  ]) {
    svg(
      'line',
      { x1: x0 + 3 * CELL, y1: y0 + top * CELL, x2: x0 + 5 * CELL, y2: y0 + bottom * CELL },
      g,
    );
    svg(
      'line',
      { x1: x0 + 5 * CELL, y1: y0 + top * CELL, x2: x0 + 3 * CELL, y2: y0 + bottom * CELL },
      g,
    );
  }
  const [left, right] = WORDS[script].river;
  const y = y0 + 4.5 * CELL + 8;
  svg('text', { x: x0 + 2 * CELL, y, class: 'river', 'text-anchor': 'middle' }, g, left);
  svg('text', { x: x0 + 6 * CELL, y, class: 'river', 'text-anchor': 'middle' }, g, right);
}

export class Board {
  /**
   * Draws the board of `game` at its start into `container`.
   * @param {Element} container
   * @param {Game} game
   * @param {string} name the file's name, for the board's label
   * @param {Script} script
   */
  constructor(container, game, name, script) {
    this.game = game;
    this.script = script;
    this.navigator = new Navigator(game.branches);
    this.branch = 0;
    this.ply = 0;
    /** @type {Side | null} */
    this.first = firstMover(startPosition(game.binit), this.navigator.line(0)[0]?.move);
    /** @type {Map<number, number>} the legal plies of each line looked at */
    this.legal = new Map();

    this.root = html(
      'div',
      { class: 'board', tabindex: 0, role: 'group', 'aria-label': `Board of ${name}` },
      container,
    );
    this.svg = svg(
      'svg',
      { viewBox: '0 0 460 510', role: 'img', 'aria-label': 'Board' },
      this.root,
    );
    drawGrid(this.svg, script);
    this.marks = svg('g', { class: 'marks' }, this.svg);
    this.pieces = svg('g', { class: 'pieces' }, this.svg);
    const nav = html('div', { class: 'board-nav' }, this.root);
    /** @type {Map<Step, HTMLButtonElement>} */
    this.buttons = new Map();
    for (const [step, symbol] of STEPS) {
      const button = html(
        'button',
        { type: 'button', 'aria-label': step, title: step },
        nav,
        symbol,
      );
      button.addEventListener('click', () => this.step(step));
      this.buttons.set(step, button);
    }
    this.status = html('span', { class: 'board-status', 'aria-live': 'polite' }, nav);
    this.stop = html('p', { class: 'board-stop', role: 'note' }, this.root);
    this.optionList = html('div', { class: 'board-options' }, this.root);
    this.comment = html('p', { class: 'board-comment' }, this.root);
    this.root.addEventListener('keydown', (event) => {
      const step = KEYS[event.key];
      if (step) {
        event.preventDefault();
        this.step(step);
      }
    });
    this.show();
  }

  /**
   * How many plies of branch `id`'s line the board plays.
   * @param {number} id
   */
  legalLength(id) {
    let length = this.legal.get(id);
    if (length === undefined) {
      length = legalPlies(this.game.binit, this.navigator.line(id), this.first);
      this.legal.set(id, length);
    }
    return length;
  }

  /** The position after the current ply. */
  position() {
    const position = startPosition(this.game.binit);
    const line = this.navigator.line(this.branch);
    for (let i = 0; i < this.ply; i++) applyMove(position, line[i].move);
    return position;
  }

  /** @param {Step} step */
  step(step) {
    const length = this.legalLength(this.branch);
    if (step === 'First') this.ply = 0;
    if (step === 'Previous') this.ply = Math.max(0, this.ply - 1);
    if (step === 'Next') this.ply = Math.min(length, this.ply + 1);
    if (step === 'Last') this.ply = length;
    this.show();
  }

  /**
   * Plays the option's move and follows its line. The option buttons are
   * drawn anew, so the keys go back to the board.
   * @param {MoveOption} option
   */
  choose(option) {
    this.branch = option.branch;
    this.ply += 1;
    this.show();
    this.root.focus();
  }

  /** @param {number} branch */
  lineName(branch) {
    return branch === 0 ? 'main line' : `variation ${this.navigator.variationNumber(branch)}`;
  }

  show() {
    const position = this.position();
    const line = this.navigator.line(this.branch);
    this.drawPieces(position);
    this.marks.textContent = '';
    if (this.ply > 0) {
      const last = line[this.ply - 1].move;
      for (const code of [last.from, last.to]) {
        const s = square(code);
        if (!s) continue;
        const x = MARGIN + s.x * CELL - 25;
        const y = MARGIN + s.y * CELL - 25;
        svg('rect', { x, y, width: 50, height: 50, class: 'mark' }, this.marks);
      }
    }
    const length = this.legalLength(this.branch);
    this.status.textContent =
      this.ply === 0
        ? `Start, ${length} plies`
        : `Ply ${this.ply} of ${length}` +
          (this.branch === 0 ? '' : `, ${this.lineName(this.branch)}`);
    const atStart = this.ply === 0;
    const atEnd = this.ply >= length;
    for (const [step, button] of this.buttons) {
      button.disabled = step === 'First' || step === 'Previous' ? atStart : atEnd;
    }
    this.showStop(line.length > length ? line[length].move : null, length + 1);
    this.showOptions(position);
    const owner = this.navigator.owner(this.branch, this.ply);
    const comment = this.game.comment(`${owner ?? 0}_${this.ply}`);
    this.comment.textContent = comment ?? '';
    this.comment.hidden = !comment;
  }

  /**
   * The note on where the current line stops early, if it does.
   * @param {Move | null} move the first move not played
   * @param {number} ply its ply
   */
  showStop(move, ply) {
    this.stop.hidden = !move;
    if (!move) return;
    const line =
      this.branch === 0
        ? 'The main line'
        : `Variation ${this.navigator.variationNumber(this.branch)}`;
    this.stop.textContent = `${line} stops early at ply ${ply}: move ${ply}, `;
    // The move as the document writes it, kept on one line.
    html('span', { class: 'move' }, this.stop, `${move.from}-${move.to}`);
    this.stop.append(', is not legal in its position; the file may be damaged from there.');
  }

  /** @param {Position} position */
  drawPieces(position) {
    this.pieces.textContent = '';
    const names = WORDS[this.script].pieces;
    for (const [code, piece] of position) {
      const s = square(code);
      if (!s) continue;
      const g = svg(
        'g',
        {
          class: `piece ${piece.side}`,
          'data-square': code,
          'data-piece': piece.side === 'red' ? piece.kind : piece.kind.toLowerCase(),
          transform: `translate(${MARGIN + s.x * CELL},${MARGIN + s.y * CELL})`,
        },
        this.pieces,
      );
      svg('title', {}, g, `${piece.side} ${KIND_WORDS[piece.kind]} on ${code}`);
      svg('circle', { r: 22 }, g);
      svg('circle', { r: 18, class: 'inner' }, g);
      svg('text', { 'text-anchor': 'middle', dy: '0.35em' }, g, names[piece.side][piece.kind]);
    }
  }

  /** @param {Position} position */
  showOptions(position) {
    this.optionList.textContent = '';
    const side = this.first && sideAtPly(this.first, this.ply + 1);
    const options = this.navigator
      .options(this.branch, this.ply)
      .filter((o) => side && isLegal(position, o.move, side));
    if (options.length === 0) return;
    html(
      'span',
      { class: 'options-label' },
      this.optionList,
      options.length > 1 ? 'Moves here:' : 'Next:',
    );
    const list = html('ul', { 'aria-label': 'Moves here' }, this.optionList);
    options.forEach((option, i) => {
      const text = `${this.lineName(option.owner)}: ${notation(position, option.move, this.script)}`;
      const item = html('li', {}, list);
      const button = html(
        'button',
        { type: 'button', class: i === 0 ? 'current' : undefined },
        item,
        text,
      );
      button.addEventListener('click', () => this.choose(option));
    });
  }
}
