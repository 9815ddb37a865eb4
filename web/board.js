// The board preview: the start position from the document's binit, the main
// line and every variation stepped with buttons and the arrow keys, the
// moves that may follow the current one, and the current move's comment.
// Board and pieces are drawn in SVG.
'use strict';

var PelorinBoard = (function () {
  var SVG = 'http://www.w3.org/2000/svg';
  // binit order: red rook, horse, elephant, advisor, king, advisor,
  // elephant, horse, rook, two cannons, five pawns; then black's the same.
  var KINDS = 'RNBAKABNRCCPPPPP';
  var NAMES = {
    red: { R: '俥', N: '傌', B: '相', A: '仕', K: '帥', C: '炮', P: '兵' },
    black: { R: '車', N: '馬', B: '象', A: '士', K: '將', C: '砲', P: '卒' },
  };
  // The names in move notation, in simplified characters.
  var NOTATION = {
    red: { R: '车', N: '马', B: '相', A: '仕', K: '帅', C: '炮', P: '兵' },
    black: { R: '车', N: '马', B: '象', A: '士', K: '将', C: '炮', P: '卒' },
  };
  var WORDS = { R: 'rook', N: 'horse', B: 'elephant', A: 'advisor', K: 'king', C: 'cannon', P: 'pawn' };
  var RED_NUMBERS = '一二三四五六七八九';
  var BLACK_NUMBERS = '１２３４５６７８９';
  var CELL = 50;
  var MARGIN = 30;

  function el(name, attrs, parent) {
    var node = document.createElementNS(SVG, name);
    Object.keys(attrs || {}).forEach(function (k) { node.setAttribute(k, attrs[k]); });
    if (parent) parent.appendChild(node);
    return node;
  }

  function html(name, attrs, parent, text) {
    var node = document.createElement(name);
    Object.keys(attrs || {}).forEach(function (k) { node.setAttribute(k, attrs[k]); });
    if (text !== undefined) node.textContent = text;
    if (parent) parent.appendChild(node);
    return node;
  }

  // A square "xy" (file 0..8 from the left, rank 0..9 from the top) as
  // numbers; null for anything else (99 is a piece off the board).
  function square(code) {
    if (!/^[0-8][0-9]$/.test(code)) return null;
    return { x: Number(code[0]), y: Number(code[1]) };
  }

  // The position as a map square -> piece {side, kind, index}.
  function startPosition(binit) {
    var pos = {};
    for (var i = 0; i < 32; i++) {
      var code = binit.substr(2 * i, 2);
      if (!square(code)) continue;
      pos[code] = { side: i < 16 ? 'red' : 'black', kind: KINDS[i % 16], index: i };
    }
    return pos;
  }

  function applyMove(pos, move) {
    var piece = pos[move.from];
    if (!piece || !square(move.to)) return;
    delete pos[move.from];
    pos[move.to] = piece;
  }

  // The move in the usual Chinese notation, from the position before it.
  function notation(pos, move) {
    var piece = pos[move.from];
    var a = square(move.from);
    var b = square(move.to);
    if (!piece || !a || !b) return move.from + '-' + move.to;
    var red = piece.side === 'red';
    var number = function (n) { return (red ? RED_NUMBERS : BLACK_NUMBERS)[n - 1]; };
    var file = function (x) { return red ? 9 - x : x + 1; };
    var name = NOTATION[piece.side][piece.kind];
    var head = name + number(file(a.x));
    var same = Object.keys(pos).filter(function (code) {
      var other = pos[code];
      return code !== move.from && other.side === piece.side &&
          other.kind === piece.kind && Number(code[0]) === a.x;
    });
    if (same.length > 0 && 'KAB'.indexOf(piece.kind) === -1) {
      var ahead = same.some(function (code) {
        return red ? Number(code[1]) > a.y : Number(code[1]) < a.y;
      });
      head = (ahead ? '前' : '后') + name;
    }
    var forward = red ? a.y - b.y : b.y - a.y;
    if (forward === 0) return head + '平' + number(file(b.x));
    var verb = forward > 0 ? '进' : '退';
    if ('NBA'.indexOf(piece.kind) !== -1) return head + verb + number(file(b.x));
    var steps = Math.abs(forward);
    return head + verb + (steps <= 9 ? number(steps) : String(steps));
  }

  function drawGrid(svg) {
    var g = el('g', { class: 'grid' }, svg);
    var x0 = MARGIN;
    var y0 = MARGIN;
    var x8 = MARGIN + 8 * CELL;
    var y9 = MARGIN + 9 * CELL;
    el('rect', { x: x0 - 8, y: y0 - 8, width: 8 * CELL + 16, height: 9 * CELL + 16, class: 'frame' }, g);
    for (var r = 0; r < 10; r++) {
      el('line', { x1: x0, y1: y0 + r * CELL, x2: x8, y2: y0 + r * CELL }, g);
    }
    for (var f = 0; f < 9; f++) {
      var x = x0 + f * CELL;
      if (f === 0 || f === 8) {
        el('line', { x1: x, y1: y0, x2: x, y2: y9 }, g);
      } else {
        el('line', { x1: x, y1: y0, x2: x, y2: y0 + 4 * CELL }, g);
        el('line', { x1: x, y1: y0 + 5 * CELL, x2: x, y2: y9 }, g);
      }
    }
    [[0, 2], [7, 9]].forEach(function (ranks) {
      var top = y0 + ranks[0] * CELL;
      var bottom = y0 + ranks[1] * CELL;
      el('line', { x1: x0 + 3 * CELL, y1: top, x2: x0 + 5 * CELL, y2: bottom }, g);
      el('line', { x1: x0 + 5 * CELL, y1: top, x2: x0 + 3 * CELL, y2: bottom }, g);
    });
    [['楚 河', 2], ['漢 界', 6]].forEach(function (pair) {
      el('text', { x: x0 + pair[1] * CELL, y: y0 + 4.5 * CELL + 8, class: 'river', 'text-anchor': 'middle' }, g)
          .textContent = pair[0];
    });
  }

  function Board(container, doc, name) {
    this.doc = doc;
    this.navigator = new PelorinDocument.Navigator(doc.branches);
    this.branch = 0;
    this.ply = 0;
    this.build(container, name);
    this.show();
  }

  Board.prototype.line = function (id) { return this.navigator.line(id); };
  Board.prototype.owner = function (id, k) { return this.navigator.owner(id, k); };
  Board.prototype.options = function () { return this.navigator.options(this.branch, this.ply); };

  Board.prototype.position = function () {
    var pos = startPosition(this.doc.binit);
    var line = this.line(this.branch);
    for (var i = 0; i < this.ply; i++) applyMove(pos, line[i].move);
    return pos;
  };

  Board.prototype.build = function (container, name) {
    var self = this;
    var root = html('div', { class: 'board', tabindex: '0', role: 'group', 'aria-label': 'Board of ' + name }, container);
    this.root = root;
    this.svg = el('svg', { viewBox: '0 0 460 510', role: 'img', 'aria-label': 'Board' }, root);
    drawGrid(this.svg);
    this.marks = el('g', { class: 'marks' }, this.svg);
    this.pieces = el('g', { class: 'pieces' }, this.svg);
    var nav = html('div', { class: 'board-nav' }, root);
    this.buttons = {};
    [['First', '«'], ['Previous', '‹'], ['Next', '›'], ['Last', '»']].forEach(function (pair) {
      var button = html('button', { type: 'button', 'aria-label': pair[0], title: pair[0] }, nav, pair[1]);
      button.addEventListener('click', function () { self.step(pair[0]); });
      self.buttons[pair[0]] = button;
    });
    this.status = html('span', { class: 'board-status', 'aria-live': 'polite' }, nav);
    this.optionList = html('div', { class: 'board-options' }, root);
    this.comment = html('p', { class: 'board-comment' }, root);
    root.addEventListener('keydown', function (event) {
      var keys = { ArrowLeft: 'Previous', ArrowRight: 'Next', Home: 'First', End: 'Last' };
      if (keys[event.key]) {
        event.preventDefault();
        self.step(keys[event.key]);
      }
    });
  };

  Board.prototype.step = function (what) {
    var length = this.line(this.branch).length;
    if (what === 'First') this.ply = 0;
    if (what === 'Previous') this.ply = Math.max(0, this.ply - 1);
    if (what === 'Next') this.ply = Math.min(length, this.ply + 1);
    if (what === 'Last') this.ply = length;
    this.show();
  };

  // Steps into option `option`: the move is played and its line followed.
  // The option buttons are drawn anew, so the keys go back to the board.
  Board.prototype.choose = function (option) {
    this.branch = option.branch;
    this.ply += 1;
    this.show();
    this.root.focus();
  };

  Board.prototype.show = function () {
    var pos = this.position();
    var line = this.line(this.branch);
    var self = this;
    this.pieces.textContent = '';
    this.marks.textContent = '';
    Object.keys(pos).forEach(function (code) {
      var piece = pos[code];
      var s = square(code);
      var g = el('g', {
        class: 'piece ' + piece.side,
        'data-square': code,
        'data-piece': piece.side === 'red' ? piece.kind : piece.kind.toLowerCase(),
        transform: 'translate(' + (MARGIN + s.x * CELL) + ',' + (MARGIN + s.y * CELL) + ')',
      }, self.pieces);
      el('title', {}, g).textContent = piece.side + ' ' + WORDS[piece.kind] + ' on ' + code;
      el('circle', { r: 22 }, g);
      el('circle', { r: 18, class: 'inner' }, g);
      var t = el('text', { 'text-anchor': 'middle', dy: '0.35em' }, g);
      t.textContent = NAMES[piece.side][piece.kind];
    });
    if (this.ply > 0) {
      var last = line[this.ply - 1].move;
      [last.from, last.to].forEach(function (code) {
        var s = square(code);
        if (!s) return;
        el('rect', { x: MARGIN + s.x * CELL - 25, y: MARGIN + s.y * CELL - 25, width: 50, height: 50, class: 'mark' }, self.marks);
      });
    }
    this.status.textContent = this.ply === 0 ? 'Start, ' + line.length + ' plies'
        : 'Ply ' + this.ply + ' of ' + line.length + (this.branch === 0 ? '' : ', variation ' + this.branch);
    this.buttons.First.disabled = this.buttons.Previous.disabled = this.ply === 0;
    this.buttons.Next.disabled = this.buttons.Last.disabled = this.ply >= line.length;

    this.optionList.textContent = '';
    var options = this.options();
    if (options.length > 0) {
      html('span', { class: 'options-label' }, this.optionList, options.length > 1 ? 'Moves here:' : 'Next:');
      var list = html('ul', { 'aria-label': 'Moves here' }, this.optionList);
      options.forEach(function (option, i) {
        var text = (option.owner === 0 ? 'main line: ' : 'variation ' + option.owner + ': ') +
            notation(pos, option.move);
        var item = html('li', {}, list);
        var button = html('button', { type: 'button', class: i === 0 ? 'current' : '' }, item, text);
        button.addEventListener('click', function () { self.choose(option); });
      });
    }
    var owner = this.owner(this.branch, this.ply);
    var key = owner === 0 ? '0_' + this.ply : owner + '_' + this.ply;
    var comment = this.doc.comment(key);
    this.comment.textContent = comment || '';
    this.comment.hidden = !comment;
  };

  return { Board: Board, notation: notation, startPosition: startPosition };
})();
