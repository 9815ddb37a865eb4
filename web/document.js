// A reader of the DhtmlXQ documents that the core writes: the tags and their
// byte values, the game they describe (start position, main line, variations,
// comments), the forum-safety hints and the move notation. It reads only the
// document, never the game file. Works in the page, in a worker and in node.
'use strict';

var PelorinDocument = (function () {
  var LEAD = {
    gbk: function (b) { return b >= 0x81 && b <= 0xfe; },
    big5: function (b) { return b >= 0xa1 && b <= 0xf9; },
  };
  var TRAIL = {
    gbk: function (b) { return (b >= 0x40 && b <= 0x7e) || (b >= 0x80 && b <= 0xfe); },
    big5: function (b) { return (b >= 0x40 && b <= 0x7e) || (b >= 0xa1 && b <= 0xfe); },
  };
  var OTHER = { gbk: 'big5', big5: 'gbk' };
  // Tags whose values come from the game file's texts.
  var TEXT_TAGS = ['title', 'event', 'date', 'place', 'red', 'black', 'remark', 'author'];
  var PLY_LIMIT = 999;

  function latin1(bytes) {
    // One character per byte, so that string offsets are byte offsets.
    var parts = [];
    for (var i = 0; i < bytes.length; i += 0x8000) {
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    }
    return parts.join('');
  }

  var OPEN = asciiBytes('[DhtmlXQ_');

  function asciiBytes(text) {
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  // The offset of the first `pattern` in `bytes` from `from` on; -1 if none.
  function find(bytes, pattern, from) {
    var first = pattern[0];
    for (var at = bytes.indexOf(first, from); at !== -1; at = bytes.indexOf(first, at + 1)) {
      var i = 1;
      while (i < pattern.length && bytes[at + i] === pattern[i]) i++;
      if (i === pattern.length) return at;
    }
    return -1;
  }

  // The tags in document order: {name, start, end} with the value's byte
  // range. A value may hold any byte, "]" and line breaks included: it ends
  // at the first closing tag of its own name.
  function readTags(bytes) {
    var tags = [];
    var at = find(bytes, OPEN, 0);
    while (at !== -1) {
      var nameEnd = bytes.indexOf(0x5d, at);
      if (nameEnd === -1) break;
      var name = latin1(bytes.subarray(at + OPEN.length, nameEnd));
      var close = asciiBytes('[/DhtmlXQ_' + name + ']');
      var end = find(bytes, close, nameEnd + 1);
      if (end === -1) break;
      tags.push({ name: name, start: nameEnd + 1, end: end });
      at = find(bytes, OPEN, end + close.length);
    }
    return tags;
  }

  function isDocument(bytes) {
    return bytes.length >= 9 && latin1(bytes.subarray(0, 9)) === '[DhtmlXQ]';
  }

  var decoders = {};
  function decode(bytes, encoding, fatal) {
    var key = encoding + (fatal ? '!' : '');
    if (!decoders[key]) decoders[key] = new TextDecoder(encoding, { fatal: !!fatal });
    return decoders[key].decode(bytes);
  }

  function decodes(bytes, encoding) {
    try {
      decode(bytes, encoding, true);
      return true;
    } catch (e) {
      return false;
    }
  }

  // True when the value's last byte is a lead byte that no trail byte follows.
  function endsInLoneLead(value, encoding) {
    var lead = LEAD[encoding];
    var trail = TRAIL[encoding];
    for (var i = 0; i < value.length; i++) {
      if (!lead(value[i])) continue;
      if (i + 1 === value.length) return true;
      if (trail(value[i + 1])) i++;
    }
    return false;
  }

  function hasEither(value, first, second) {
    for (var i = 0; i < value.length; i++) {
      if (value[i] === first || value[i] === second) return true;
    }
    return false;
  }

  function hasControl(value) {
    for (var i = 0; i < value.length; i++) {
      if (value[i] < 0x20 || value[i] === 0x7f) return true;
    }
    return false;
  }

  function looksLikeTag(value) {
    var text = latin1(value);
    return text.indexOf('[DhtmlXQ') !== -1 || text.indexOf('[/DhtmlXQ') !== -1;
  }

  function isTextTag(name) {
    return TEXT_TAGS.indexOf(name) !== -1 || /^comment/.test(name);
  }

  // The move tags as branches: branch 0 is the main line (movelist); each
  // move_P_F_B tag a branch B that leaves the line of branch P before its
  // ply F. A branch that cannot be reached from the main line (an unknown
  // parent, a loop, a ply below 1) is left out.
  function readBranches(tags, bytes) {
    var main = { id: 0, parent: -1, firstPly: 1, text: '', length: 0 };
    var byId = { 0: main };
    var list = [main];
    tags.forEach(function (tag) {
      var m;
      if (tag.name === 'movelist') {
        setMoves(main, bytes.subarray(tag.start, tag.end));
      } else if ((m = /^move_(-?\d+)_(-?\d+)_(-?\d+)$/.exec(tag.name))) {
        var id = Number(m[3]);
        if (byId[id]) return;
        var branch = { id: id, parent: Number(m[1]), firstPly: Number(m[2]) };
        setMoves(branch, bytes.subarray(tag.start, tag.end));
        byId[id] = branch;
        list.push(branch);
      }
    });
    var state = { 0: true };  // true reachable, false not, 1 being checked
    list.forEach(function (b) {
      var chain = [];
      var at = b;
      while (state[at.id] === undefined) {
        state[at.id] = 1;
        chain.push(at);
        at = at.firstPly >= 1 && at.parent !== at.id ? byId[at.parent] : undefined;
        if (!at) break;
      }
      var ok = at !== undefined && state[at.id] === true;
      chain.forEach(function (c) { state[c.id] = ok; });
    });
    list = list.filter(function (b) { return state[b.id] === true; });
    var children = {};
    list.forEach(function (b) {
      if (b.id === 0) return;
      (children[b.parent] = children[b.parent] || []).push(b);
    });
    var result = { list: list, byId: {}, children: children };
    list.forEach(function (b) { result.byId[b.id] = b; });
    return result;
  }

  // A branch keeps its moves as the tag's text, four digits a move, and
  // makes a move's squares only when asked: a large game has millions.
  function setMoves(branch, value) {
    branch.text = latin1(value);
    branch.length = Math.floor(value.length / 4);
  }

  // Move `i` (0-based) of `branch`: {from, to}, two digits each.
  function moveOf(branch, i) {
    return { from: branch.text.substr(4 * i, 2), to: branch.text.substr(4 * i + 2, 2) };
  }

  // The full line of branch `id`: the plies of its parent's line before its
  // first ply, then its own moves; each entry {move, branch, ply}.
  function lineOf(branches, id) {
    var chain = [];
    for (var b = branches.byId[id]; b; b = b.id === 0 ? null : branches.byId[b.parent]) {
      chain.unshift(b);
    }
    var line = [];
    chain.forEach(function (c) {
      if (c.id !== 0) line.length = Math.min(line.length, Math.max(0, c.firstPly - 1));
      var first = line.length + 1;
      for (var i = 0; i < c.length; i++) {
        line.push({ move: moveOf(c, i), branch: c.id, ply: first + i });
      }
    });
    return line;
  }

  // Finds the way through a game's branches: each branch's line, which
  // branch plays a ply of it, and the moves that may follow a position.
  function Navigator(branches) {
    this.branches = branches;
    this.lines = {};
    this.byFirstPly = {};
    var self = this;
    branches.list.forEach(function (b) {
      if (b.id !== 0) (self.byFirstPly[b.firstPly] = self.byFirstPly[b.firstPly] || []).push(b);
    });
  }

  Navigator.prototype.line = function (id) {
    if (!this.lines[id]) this.lines[id] = lineOf(this.branches, id);
    return this.lines[id];
  };

  // The branch whose move is ply `k` of branch `id`'s line; 0 for ply 0;
  // null when the line is shorter.
  Navigator.prototype.owner = function (id, k) {
    if (k === 0) return 0;
    var entry = this.line(id)[k - 1];
    return entry ? entry.branch : null;
  };

  // The moves that may follow ply `ply` of branch `id`'s line: that line's
  // next move first, then each variation that starts there. Each option
  // {branch: the line to follow, owner: the branch of the move, move}.
  Navigator.prototype.options = function (id, ply) {
    var n = ply + 1;
    var here = this.owner(id, ply);
    var list = [];
    var next = this.line(id)[ply];
    if (next) list.push({ branch: id, move: next.move, owner: next.branch });
    var self = this;
    (this.byFirstPly[n] || []).forEach(function (b) {
      if (b.length === 0 || (next && next.branch === b.id)) return;
      // A parent other than `here` whose own moves begin before ply n plays
      // ply n - 1 itself (or has no such ply): no need to build its line.
      var parent = self.branches.byId[b.parent];
      if (b.parent !== here && parent.firstPly < n) return;
      if (self.owner(b.parent, n - 1) !== here) return;
      list.push({ branch: b.id, move: moveOf(b, 0), owner: b.id });
    });
    return list;
  };

  // The longest line of play, in plies, from the move tags' sizes alone.
  function longestLine(tags) {
    var longest = 0;
    tags.forEach(function (tag) {
      var plies = Math.floor((tag.end - tag.start) / 4);
      var m = /^move_-?\d+_(-?\d+)_-?\d+$/.exec(tag.name);
      if (tag.name === 'movelist') longest = Math.max(longest, plies);
      if (m) longest = Math.max(longest, Math.max(0, Number(m[1]) - 1) + plies);
    });
    return longest;
  }

  // Reads a document's header texts, decoded in `encoding`, and its hints.
  function read(bytes, encoding) {
    var tags = readTags(bytes);
    var values = {};
    tags.forEach(function (tag) {
      if (!(tag.name in values)) values[tag.name] = bytes.subarray(tag.start, tag.end);
    });
    var text = function (name) {
      return values[name] ? decode(values[name], encoding) : '';
    };
    var longest = longestLine(tags);
    return {
      title: text('title'), event: text('event'), date: text('date'),
      place: text('place'), red: text('red'), black: text('black'),
      result: text('result'), remark: text('remark'), author: text('author'),
      longestLine: longest,
      hints: hints(bytes, tags, values, encoding, longest),
    };
  }

  // Reads the game of a document for the board: the start position, the
  // branches, and comment(key), the comment of a ply ("0_<ply>" on the main
  // line, "<branch>_<ply>" elsewhere) decoded in `encoding`, "||" as a line
  // break. Comments are decoded only when asked for.
  function readGame(bytes, encoding) {
    var tags = readTags(bytes);
    var binit = '';
    var comments = {};
    tags.forEach(function (tag) {
      if (tag.name === 'binit' && !binit) binit = latin1(bytes.subarray(tag.start, tag.end));
      var m = /^comment(\d+)(?:_(\d+))?$/.exec(tag.name);
      if (!m) return;
      var key = m[2] === undefined ? '0_' + m[1] : m[1] + '_' + m[2];
      if (!(key in comments)) comments[key] = tag;
    });
    return {
      binit: binit,
      branches: readBranches(tags, bytes),
      comment: function (key) {
        var tag = comments[key];
        if (!tag) return undefined;
        return decode(bytes.subarray(tag.start, tag.end), encoding).replace(/\|\|/g, '\n');
      },
    };
  }

  // The hints of one document under `encoding`: kind, message, tags.
  function hints(bytes, tags, values, encoding, longest) {
    var found = {};
    var add = function (kind, tag) {
      (found[kind] = found[kind] || []).push(tag);
    };
    var chosenValid = true;
    var otherValid = true;
    tags.forEach(function (tag) {
      if (!isTextTag(tag.name)) return;
      var value = bytes.subarray(tag.start, tag.end);
      if (endsInLoneLead(value, encoding)) add('lone-lead', tag.name);
      var valid = decodes(value, encoding);
      if (!valid) add('undecodable', tag.name);
      chosenValid = chosenValid && valid;
      otherValid = otherValid && decodes(value, OTHER[encoding]);
      if (hasEither(value, 0x27, 0x22)) add('quote', tag.name);
      if (looksLikeTag(value)) add('tag-text', tag.name);
      if (hasControl(value)) add('control', tag.name);
    });
    var list = [];
    var label = function (name) { return name.toUpperCase(); };
    var names = function (kind) { return found[kind].join(', '); };
    if (!chosenValid && otherValid) {
      list.push({ kind: 'encoding', other: OTHER[encoding],
                  message: 'The texts are not valid ' + label(encoding) +
                      ' but are valid ' + label(OTHER[encoding]) +
                      ': the file may be ' + label(OTHER[encoding]) + '.' });
    }
    var messages = {
      'lone-lead': 'ends in a lone lead byte: a page joins it with the next "[" and the viewer loses the text',
      'undecodable': 'holds bytes that ' + label(encoding) + ' cannot decode',
      'quote': 'holds an apostrophe or a double quote: common forum embeddings cut the text there',
      'tag-text': 'holds text that looks like a tag ([DhtmlXQ or [/DhtmlXQ)',
      'control': 'holds control bytes',
    };
    Object.keys(messages).forEach(function (kind) {
      if (found[kind]) {
        list.push({ kind: kind, tags: found[kind],
                    message: names(kind) + ': ' + messages[kind] + '.' });
      }
    });
    if (longest > PLY_LIMIT) {
      list.push({ kind: 'long-line',
                  message: 'A line of play has ' + longest + ' plies: the common board shows no more than ' +
                      PLY_LIMIT + '.' });
    }
    return list;
  }

  return {
    read: read,
    readGame: readGame,
    readTags: readTags,
    isDocument: isDocument,
    decode: decode,
    lineOf: lineOf,
    moveOf: moveOf,
    Navigator: Navigator,
    PLY_LIMIT: PLY_LIMIT,
  };
})();

if (typeof module !== 'undefined') module.exports = PelorinDocument;
