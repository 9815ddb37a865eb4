// The hints of a document: what forums and viewers choke on in the texts
// that come from the game file, and whether the texts read as the encoding
// chosen for them. A hint never changes the document.

import { countCommon } from './common_chars.js';
import { asciiBytes, decodeStrictly, find, LABEL, LEAD, OTHER, TRAIL } from './text.js';

/** @import { Encoding, Hint, HintKind, Tag } from './types' */

/** Tags whose values come from the game file's texts. */
const TEXT_TAGS = new Set(['title', 'event', 'date', 'place', 'red', 'black', 'remark', 'author']);

/** The longest line of play that the common board shows. */
export const PLY_LIMIT = 999;

// The judgement of plausibility: texts that decode in both encodings are
// taken to be in the other one when few of their characters beyond ASCII
// are common ones in the chosen encoding and many, or many more, in the
// other. The numbers come from generated game texts
// (web/tools/measure_encoding.mjs: 2000 documents of 3 to 8 texts each way,
// every one of which decodes in both encodings): in their own encoding a
// document's share of common characters was 75 % at the least (median
// 100 %); in the wrong one 57 % at the most (median 7 to 13 %, 95th
// percentile 24 %).
export const PLAUSIBLE = {
  /** Characters beyond ASCII needed before anything is judged. */
  minCharacters: 4,
  /** At most this share of common characters in the chosen encoding... */
  chosenAtMost: 0.6,
  /** ...and at least this share in the other one... */
  otherAtLeast: 0.65,
  /** ...or this much more than in the chosen one. */
  otherAhead: 0.35,
  /** Bytes of text looked at, at most, in a large document. */
  sample: 4000,
};

/**
 * True when the value's last byte is a lead byte that no trail byte follows.
 * @param {Uint8Array} value
 * @param {Encoding} encoding
 */
function endsInLoneLead(value, encoding) {
  const lead = LEAD[encoding];
  const trail = TRAIL[encoding];
  for (let i = 0; i < value.length; i++) {
    if (!lead(value[i])) continue;
    if (i + 1 === value.length) return true;
    if (trail(value[i + 1])) i++;
  }
  return false;
}

/** @param {Uint8Array} value */
function hasQuote(value) {
  return value.includes(0x27) || value.includes(0x22);
}

/** @param {Uint8Array} value */
function hasControl(value) {
  for (let i = 0; i < value.length; i++) {
    if (value[i] < 0x20 || value[i] === 0x7f) return true;
  }
  return false;
}

const TAG_OPEN = asciiBytes('[DhtmlXQ');
const TAG_CLOSE = asciiBytes('[/DhtmlXQ');

/** @param {Uint8Array} value */
function looksLikeTag(value) {
  return find(value, TAG_OPEN, 0) !== -1 || find(value, TAG_CLOSE, 0) !== -1;
}

/** @param {string} name */
function isTextTag(name) {
  return TEXT_TAGS.has(name) || name.startsWith('comment');
}

/**
 * How plausible the texts are in each encoding: the share of common
 * characters among those beyond ASCII.
 * @param {{ chosen: string[], other: string[] }} texts decoded both ways
 */
export function judgeEncoding(texts) {
  /** @param {string[]} list */
  const share = (list) => {
    let common = 0;
    let total = 0;
    for (const text of list) {
      const counted = countCommon(text);
      common += counted.common;
      total += counted.total;
    }
    return { share: total === 0 ? 1 : common / total, total };
  };
  const chosen = share(texts.chosen);
  const other = share(texts.other);
  const implausible =
    chosen.total >= PLAUSIBLE.minCharacters &&
    chosen.share <= PLAUSIBLE.chosenAtMost &&
    (other.share >= PLAUSIBLE.otherAtLeast || other.share - chosen.share >= PLAUSIBLE.otherAhead);
  return { chosen: chosen.share, other: other.share, implausible };
}

/** @param {number} share */
const percent = (share) => `${Math.round(share * 100)} %`;

/**
 * The hints of one document under `encoding`.
 * @param {Uint8Array} bytes
 * @param {Tag[]} tags
 * @param {Encoding} encoding
 * @param {number} longest the longest line of play, in plies
 * @returns {Hint[]}
 */
export function findHints(bytes, tags, encoding, longest) {
  const other = OTHER[encoding];
  /** @type {Map<HintKind, string[]>} */
  const found = new Map();
  /** @param {HintKind} kind @param {string} tag */
  const add = (kind, tag) => {
    const list = found.get(kind) ?? [];
    list.push(tag);
    found.set(kind, list);
  };
  let chosenValid = true;
  let otherValid = true;
  /** @type {{ chosen: string[], other: string[] }} */
  const sample = { chosen: [], other: [] };
  let sampled = 0;
  for (const tag of tags) {
    if (!isTextTag(tag.name)) continue;
    const value = bytes.subarray(tag.start, tag.end);
    if (endsInLoneLead(value, encoding)) add('lone-lead', tag.name);
    const asChosen = decodeStrictly(value, encoding);
    if (asChosen === null) add('undecodable', tag.name);
    chosenValid &&= asChosen !== null;
    /** @type {string | null} */
    const asOther = otherValid ? decodeStrictly(value, other) : null;
    otherValid &&= asOther !== null;
    if (asChosen !== null && asOther !== null && sampled < PLAUSIBLE.sample) {
      sample.chosen.push(asChosen);
      sample.other.push(asOther);
      sampled += value.length;
    }
    if (hasQuote(value)) add('quote', tag.name);
    if (looksLikeTag(value)) add('tag-text', tag.name);
    if (hasControl(value)) add('control', tag.name);
  }
  /** @type {Hint[]} */
  const list = [];
  if (!chosenValid && otherValid) {
    list.push({
      kind: 'encoding',
      other,
      message:
        `The texts are not valid ${LABEL[encoding]} but are valid ${LABEL[other]}: ` +
        `the file may be ${LABEL[other]}.`,
    });
  } else if (chosenValid && otherValid) {
    const judged = judgeEncoding(sample);
    if (judged.implausible) {
      list.push({
        kind: 'encoding',
        other,
        message:
          `The texts decode as ${LABEL[encoding]} but read as ${LABEL[other]}: ` +
          `${percent(judged.chosen)} of their characters are common ones in ${LABEL[encoding]}, ` +
          `${percent(judged.other)} in ${LABEL[other]}. The file may be ${LABEL[other]}. ` +
          `(The result is written by Pelorin in the encoding you choose, so it reads right either way.)`,
      });
    }
  }
  /** @type {[HintKind, string][]} */
  const messages = [
    [
      'lone-lead',
      'ends in a lone lead byte: a page joins it with the next "[" and the viewer loses the text',
    ],
    ['undecodable', `holds bytes that ${LABEL[encoding]} cannot decode`],
    ['quote', 'holds an apostrophe or a double quote: common forum embeddings cut the text there'],
    ['tag-text', 'holds text that looks like a tag ([DhtmlXQ or [/DhtmlXQ)'],
    ['control', 'holds control bytes'],
  ];
  for (const [kind, message] of messages) {
    const names = found.get(kind);
    if (names) list.push({ kind, tags: names, message: `${names.join(', ')}: ${message}.` });
  }
  if (longest > PLY_LIMIT) {
    list.push({
      kind: 'long-line',
      message:
        `A line of play has ${longest} plies: the common board shows no more than ` +
        `${PLY_LIMIT}.`,
    });
  }
  return list;
}
