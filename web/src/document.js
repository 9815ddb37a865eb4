// A reader of the DhtmlXQ documents that the core writes: the tags and their
// byte values, the header texts, and the game they describe (start position,
// main line, variations, comments). It reads only the document, never the
// game file. Runs in the page, in the worker and in node.

import { findHints } from './hints.js';
import { asciiBytes, decode, find, latin1 } from './text.js';

/**
 * @import { Branch, Branches, Encoding, Game, LineEntry, Move, MoveOption,
 *   Summary, Tag } from './types'
 */

const OPEN = asciiBytes('[DhtmlXQ_');
const MOVE_TAG = /^move_(-?\d+)_(-?\d+)_(-?\d+)$/;
const COMMENT_TAG = /^comment(\d+)(?:_(\d+))?$/;

/**
 * True when the bytes are a document, not one of the program's messages.
 * @param {Uint8Array} bytes
 */
export function isDocument(bytes) {
  return bytes.length >= 9 && latin1(bytes.subarray(0, 9)) === '[DhtmlXQ]';
}

/**
 * The tags in document order, with each value's byte range. A value may hold
 * any byte, "]" and line breaks included: it ends at the first closing tag
 * of its own name.
 * @param {Uint8Array} bytes
 * @returns {Tag[]}
 */
export function readTags(bytes) {
  /** @type {Tag[]} */
  const tags = [];
  let at = find(bytes, OPEN, 0);
  while (at !== -1) {
    const nameEnd = bytes.indexOf(0x5d, at);
    if (nameEnd === -1) break;
    const name = latin1(bytes.subarray(at + OPEN.length, nameEnd));
    const close = asciiBytes(`[/DhtmlXQ_${name}]`);
    const end = find(bytes, close, nameEnd + 1);
    if (end === -1) break;
    tags.push({ name, start: nameEnd + 1, end });
    at = find(bytes, OPEN, end + close.length);
  }
  return tags;
}

/**
 * The longest line of play, in plies, from the move tags' sizes alone.
 * @param {Tag[]} tags
 */
function longestLine(tags) {
  let longest = 0;
  for (const tag of tags) {
    const plies = Math.floor((tag.end - tag.start) / 4);
    if (tag.name === 'movelist') longest = Math.max(longest, plies);
    const m = MOVE_TAG.exec(tag.name);
    if (m) longest = Math.max(longest, Math.max(0, Number(m[2]) - 1) + plies);
  }
  return longest;
}

/**
 * A document's header texts decoded in `encoding`, and its hints.
 * @param {Uint8Array} bytes
 * @param {Encoding} encoding
 * @returns {Summary}
 */
export function read(bytes, encoding) {
  const tags = readTags(bytes);
  /** @type {Map<string, Uint8Array>} */
  const values = new Map();
  for (const tag of tags) {
    if (!values.has(tag.name)) values.set(tag.name, bytes.subarray(tag.start, tag.end));
  }
  /** @param {string} name */
  const text = (name) => {
    const value = values.get(name);
    return value ? decode(value, encoding) : '';
  };
  const longest = longestLine(tags);
  return {
    title: text('title'),
    event: text('event'),
    date: text('date'),
    place: text('place'),
    red: text('red'),
    black: text('black'),
    result: text('result'),
    remark: text('remark'),
    author: text('author'),
    longestLine: longest,
    hints: findHints(bytes, tags, encoding, longest),
  };
}

/**
 * A branch keeps its moves as the tag's text, four digits a move, and makes
 * a move's squares only when asked: a large game has millions.
 * @param {number} id
 * @param {number} parent
 * @param {number} firstPly
 * @param {Uint8Array} value
 * @returns {Branch}
 */
function branchOf(id, parent, firstPly, value) {
  return { id, parent, firstPly, text: latin1(value), length: Math.floor(value.length / 4) };
}

/**
 * The move tags as branches. A branch that cannot be reached from the main
 * line (an unknown parent, a loop, a ply below 1) is left out.
 * @param {Tag[]} tags
 * @param {Uint8Array} bytes
 * @returns {Branches}
 */
function readBranches(tags, bytes) {
  /** @type {Map<number, Branch>} */
  const byId = new Map();
  /** @type {Branch[]} */
  let list = [];
  for (const tag of tags) {
    const value = bytes.subarray(tag.start, tag.end);
    if (tag.name === 'movelist') {
      if (!byId.has(0)) {
        const main = branchOf(0, -1, 1, value);
        byId.set(0, main);
        list.unshift(main);
      }
      continue;
    }
    const m = MOVE_TAG.exec(tag.name);
    if (!m) continue;
    const id = Number(m[3]);
    if (id === 0 || byId.has(id)) continue;
    const branch = branchOf(id, Number(m[1]), Number(m[2]), value);
    byId.set(id, branch);
    list.push(branch);
  }
  if (!byId.has(0)) {
    const main = branchOf(0, -1, 1, new Uint8Array(0));
    byId.set(0, main);
    list.unshift(main);
  }
  // true reachable, false not, 'checking' on the chain being followed
  /** @type {Map<number, boolean | 'checking'>} */
  const state = new Map([[0, true]]);
  for (const b of list) {
    const chain = [];
    /** @type {Branch | undefined} */
    let at = b;
    while (at && !state.has(at.id)) {
      state.set(at.id, 'checking');
      chain.push(at);
      at = at.firstPly >= 1 && at.parent !== at.id ? byId.get(at.parent) : undefined;
    }
    const ok = at !== undefined && state.get(at.id) === true;
    for (const c of chain) state.set(c.id, ok);
  }
  list = list.filter((b) => state.get(b.id) === true);
  return { list, byId: new Map(list.map((b) => [b.id, b])) };
}

/**
 * Move `i` (0-based) of `branch`.
 * @param {Branch} branch
 * @param {number} i
 * @returns {Move}
 */
export function moveOf(branch, i) {
  return { from: branch.text.substr(4 * i, 2), to: branch.text.substr(4 * i + 2, 2) };
}

/**
 * The full line of branch `id`: the plies of its parent's line before its
 * first ply, then its own moves.
 * @param {Branches} branches
 * @param {number} id
 * @returns {LineEntry[]}
 */
export function lineOf(branches, id) {
  const chain = [];
  for (let b = branches.byId.get(id); b; b = b.id === 0 ? undefined : branches.byId.get(b.parent)) {
    chain.unshift(b);
  }
  /** @type {LineEntry[]} */
  const line = [];
  for (const c of chain) {
    if (c.id !== 0) line.length = Math.min(line.length, Math.max(0, c.firstPly - 1));
    const first = line.length + 1;
    for (let i = 0; i < c.length; i++) {
      line.push({ move: moveOf(c, i), branch: c.id, ply: first + i });
    }
  }
  return line;
}

/**
 * Finds the way through a game's branches: each branch's line, which branch
 * plays a ply of it, the moves that may follow a position, and the numbers
 * of the variations as a reader counts them.
 */
export class Navigator {
  /** @param {Branches} branches */
  constructor(branches) {
    this.branches = branches;
    /** @type {Map<number, LineEntry[]>} */
    this.lines = new Map();
    /** @type {Map<number, Branch[]>} */
    this.byFirstPly = new Map();
    for (const b of branches.list) {
      if (b.id === 0) continue;
      const list = this.byFirstPly.get(b.firstPly) ?? [];
      list.push(b);
      this.byFirstPly.set(b.firstPly, list);
    }
    /** @type {Map<number, number> | null} */
    this.numbers = null;
  }

  /** @param {number} id */
  line(id) {
    let line = this.lines.get(id);
    if (!line) {
      line = lineOf(this.branches, id);
      this.lines.set(id, line);
    }
    return line;
  }

  /**
   * The branch whose move is ply `k` of branch `id`'s line; 0 for ply 0;
   * null when the line is shorter.
   * @param {number} id
   * @param {number} k
   * @returns {number | null}
   */
  owner(id, k) {
    if (k === 0) return 0;
    const entry = this.line(id)[k - 1];
    return entry ? entry.branch : null;
  }

  /**
   * The moves that may follow ply `ply` of branch `id`'s line: that line's
   * next move first, then each variation that starts there.
   * @param {number} id
   * @param {number} ply
   * @returns {MoveOption[]}
   */
  options(id, ply) {
    const n = ply + 1;
    const here = this.owner(id, ply);
    /** @type {MoveOption[]} */
    const list = [];
    const next = this.line(id)[ply];
    if (next) list.push({ branch: id, move: next.move, owner: next.branch });
    for (const b of this.byFirstPly.get(n) ?? []) {
      if (b.length === 0 || (next && next.branch === b.id)) continue;
      // A parent other than `here` whose own moves begin before ply n plays
      // ply n - 1 itself (or has no such ply): no need to build its line.
      const parent = this.branches.byId.get(b.parent);
      if (!parent || (b.parent !== here && parent.firstPly < n)) continue;
      if (this.owner(b.parent, n - 1) !== here) continue;
      list.push({ branch: b.id, move: moveOf(b, 0), owner: b.id });
    }
    return list;
  }

  /**
   * The variation's number as a reader counts them: 1, 2, ... in the order
   * the game offers them, a variation's own variations right after it (as a
   * printed game nests them). 0 for the main line; a branch without moves
   * has none.
   * @param {number} id
   * @returns {number}
   */
  variationNumber(id) {
    if (!this.numbers) this.numbers = numberVariations(this.branches);
    return this.numbers.get(id) ?? 0;
  }
}

/**
 * @param {Branches} branches
 * @returns {Map<number, number>}
 */
function numberVariations(branches) {
  /** @type {Map<number, Branch[]>} */
  const children = new Map();
  for (const b of branches.list) {
    if (b.id === 0) continue;
    const list = children.get(b.parent) ?? [];
    list.push(b);
    children.set(b.parent, list);
  }
  // Document order within a ply, as the board offers them.
  for (const list of children.values()) list.sort((a, b) => a.firstPly - b.firstPly);
  /** @type {Map<number, number>} */
  const numbers = new Map();
  // Depth first without recursion: a deep tree of nested variations would
  // overflow the stack.
  const stack = [...(children.get(0) ?? [])].reverse();
  while (stack.length > 0) {
    const b = /** @type {Branch} */ (stack.pop());
    if (b.length > 0) numbers.set(b.id, numbers.size + 1);
    const own = children.get(b.id);
    if (own) for (let i = own.length - 1; i >= 0; i--) stack.push(own[i]);
  }
  return numbers;
}

/**
 * The game of a document for the board: the start position, the branches,
 * and the comment of a ply decoded in `encoding` ("||" as a line break).
 * Comments are decoded only when asked for.
 * @param {Uint8Array} bytes
 * @param {Encoding} encoding
 * @returns {Game}
 */
export function readGame(bytes, encoding) {
  const tags = readTags(bytes);
  let binit = '';
  /** @type {Map<string, Tag>} */
  const comments = new Map();
  for (const tag of tags) {
    if (tag.name === 'binit' && !binit) binit = latin1(bytes.subarray(tag.start, tag.end));
    const m = COMMENT_TAG.exec(tag.name);
    if (!m) continue;
    const key = m[2] === undefined ? `0_${m[1]}` : `${m[1]}_${m[2]}`;
    if (!comments.has(key)) comments.set(key, tag);
  }
  return {
    binit,
    branches: readBranches(tags, bytes),
    /** @param {string} key */
    comment(key) {
      const tag = comments.get(key);
      if (!tag) return undefined;
      return decode(bytes.subarray(tag.start, tag.end), encoding).replace(/\|\|/g, '\n');
    },
  };
}
