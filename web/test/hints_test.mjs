// The hints of a document (web/src/hints.js): each kind on the value that
// has it, and the encoding hint on generated game texts, among them GBK
// texts that are valid Big5 and Big5 texts that are valid GBK.
//   node --test hints_test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { read } from '../src/document.js';
import { decodeStrictly } from '../src/text.js';
import { documentOf } from './documents.mjs';
import { encode, gameText, Random } from './generated_texts.mjs';

/** @import { Encoding } from '../src/types' */

test('hints: each kind on the value that has it', () => {
  /** @type {[string, [string, string][], Encoding, string[]][]} */
  const cases = [
    [
      'clean',
      [
        ['title', 'ok'],
        ['comment1', '\xD6\xD0'],
      ],
      'gbk',
      [],
    ],
    ['lone lead byte', [['comment3', '\xD6\xD0\xC5']], 'gbk', ['lone-lead', 'undecodable']],
    ['0x81 is no BIG5 lead', [['comment3', 'a\x81']], 'big5', ['undecodable']],
    ['undecodable', [['event', 'a\x81\x7Fb']], 'gbk', ['undecodable', 'control']],
    ['apostrophe', [['title', "it's"]], 'gbk', ['quote']],
    ['double quote', [['remark', 'a"b']], 'gbk', ['quote']],
    ['tag text', [['comment1_4', 'x[/DhtmlXQ_comment1_4 y']], 'gbk', ['tag-text']],
    ['control byte', [['author', 'a\x1Fb']], 'gbk', ['control']],
    ['line breaks are control bytes', [['title', 'a\r\nb']], 'gbk', ['control']],
    ['GBK text read as BIG5', [['title', '\xC6\x80\xB0\xA1']], 'big5', ['encoding', 'undecodable']],
    ['999 plies are fine', [['movelist', '7747'.repeat(999)]], 'gbk', []],
    ['1000 plies', [['movelist', '7747'.repeat(1000)]], 'gbk', ['long-line']],
    [
      'a variation reaching ply 1000',
      [
        ['movelist', '7747'],
        ['move_0_990_1', '7747'.repeat(11)],
      ],
      'gbk',
      ['long-line'],
    ],
    [
      'tags written by the converter are not checked',
      [
        ['binit', '"\'\x01'],
        ['ver', '[DhtmlXQ'],
      ],
      'gbk',
      [],
    ],
  ];
  for (const [name, tags, encoding, expected] of cases) {
    const doc = read(documentOf(tags), encoding);
    assert.deepEqual({ name, kinds: doc.hints.map((h) => h.kind) }, { name, kinds: expected });
  }
});

/**
 * Documents of generated game texts (title, event, players, comments), each
 * text in the script of its encoding.
 * @param {Encoding} encoding
 * @param {number} count
 * @param {number} start
 */
function generatedDocuments(encoding, count, start) {
  const random = new Random(start);
  const names = ['title', 'event', 'red', 'black', 'comment1', 'comment2', 'comment3_4'];
  const documents = [];
  for (let i = 0; i < count; i++) {
    /** @type {[string, Uint8Array][]} */
    const tags = [];
    const parts = 2 + random.below(names.length - 1);
    for (let j = 0; j < parts; j++) {
      const text = gameText(random)[encoding === 'gbk' ? 'simplified' : 'traditional'];
      const bytes = encode(text, encoding);
      if (!bytes) throw new Error(`no ${encoding} bytes for ${text}`);
      tags.push([names[j], bytes]);
    }
    // The result word, written by the converter in the chosen encoding,
    // reads right either way; it is no game text.
    const result = encode(encoding === 'gbk' ? '红胜' : '紅勝', encoding);
    documents.push({ tags, bytes: documentOf([...tags, ['result', result ?? '']]) });
  }
  return documents;
}

/** @param {{ tags: [string, Uint8Array][] }} doc @param {Encoding} encoding */
const validIn = (doc, encoding) =>
  doc.tags.every(([, value]) => decodeStrictly(value, encoding) !== null);

test('encoding hint: texts that decode in both encodings but read as the other', () => {
  /** @type {[string, Encoding, Encoding, number][]} */
  const cases = [
    ['GBK texts picked as BIG5', 'gbk', 'big5', 11],
    ['Big5 texts picked as GBK', 'big5', 'gbk', 12],
  ];
  for (const [name, written, chosen, start] of cases) {
    const documents = generatedDocuments(written, 200, start).filter((d) => validIn(d, chosen));
    // Nearly every such text decodes both ways: that is the trap.
    assert.ok(documents.length >= 150, `${name}: ${documents.length} valid both ways`);
    for (const doc of documents) {
      const wrong = read(doc.bytes, chosen).hints.filter((h) => h.kind === 'encoding');
      assert.equal(wrong.length, 1, `${name}: ${read(doc.bytes, written).title}`);
      assert.equal(wrong[0].other, written);
      assert.match(wrong[0].message, /but read as/);
      const right = read(doc.bytes, written).hints.filter((h) => h.kind === 'encoding');
      assert.deepEqual(right, [], `${name}, read rightly: ${read(doc.bytes, written).title}`);
    }
  }
});

test('encoding hint: too little text to judge, or plain ASCII', () => {
  /** @type {[string, [string, string][]][]} */
  const cases = [
    ['three characters', [['title', '\xD6\xD0\xB9\xFA\xC8\xCB']]],
    [
      'ASCII only',
      [
        ['title', 'Round 3'],
        ['red', 'Lee'],
      ],
    ],
  ];
  for (const [name, tags] of cases) {
    const hints = read(documentOf(tags), 'big5').hints.filter((h) => h.kind === 'encoding');
    assert.deepEqual(hints, [], name);
  }
});
