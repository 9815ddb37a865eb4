// The page's reader of DhtmlXQ documents (web/document.js) on hand-made
// documents: tag values holding any byte, the branches of nested and
// unreachable variations, the moves offered at a position, comments and
// each forum-safety hint.
//   node document_test.mjs
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';

const require = createRequire(import.meta.url);
const PelorinDocument = require('../document.js');

// A document of `tags` ([name, value as a latin1 string of bytes]).
function documentOf(tags) {
  let text = '[DhtmlXQ]\r\n';
  for (const [name, value] of tags) text += `[DhtmlXQ_${name}]${value}[/DhtmlXQ_${name}]\r\n`;
  text += '[/DhtmlXQ]\r\n';
  return new Uint8Array(Buffer.from(text, 'latin1'));
}

const START = '8979695949392919097717866646260600102030405060708012720323436383';

test('tag values hold brackets, line breaks and NUL bytes', () => {
  const doc = PelorinDocument.read(documentOf([
    ['title', '[a]\r\n\0b'], ['red', '\xBA\xEC\xB7\xBD'], ['black', ''],
  ]), 'gbk');
  assert.equal(doc.title, '[a]\r\n\0b');
  assert.equal(doc.red, '红方');
  assert.equal(doc.black, '');
  assert.equal(doc.event, '');
  assert.equal(PelorinDocument.isDocument(documentOf([])), true);
  assert.equal(PelorinDocument.isDocument(new Uint8Array(Buffer.from('**Error**: x\r\n'))), false);
});

test('branches: nested variations, lines, moves offered, comments', () => {
  // Main line A B C D; 1 replaces B (X Y Z); 2 replaces Y inside 1 (P Q);
  // 3 replaces C on the main line; 4 replaces A. 5 has no parent, 6 and 7
  // are each other's parents: neither can be reached.
  const doc = PelorinDocument.readGame(documentOf([
    ['binit', START],
    ['movelist', '7747706279678070'],
    ['move_0_2_1', '724279671927'],
    ['move_1_3_2', '10221927'],
    ['move_0_3_3', '1022'],
    ['move_0_1_4', '1715'],
    ['move_9_2_5', '0001'],
    ['move_6_2_7', '0001'],
    ['move_7_2_6', '0001'],
    ['comment0', 'start'], ['comment2', 'a||b'], ['comment1_2', 'x'], ['comment2_4', 'q'],
  ]), 'gbk');
  const ids = doc.branches.list.map((b) => b.id);
  assert.deepEqual(ids, [0, 1, 2, 3, 4]);
  const nav = new PelorinDocument.Navigator(doc.branches);
  const line = (id) => nav.line(id).map((e) => `${e.move.from}${e.move.to}:${e.branch}:${e.ply}`);
  assert.deepEqual(line(0), ['7747:0:1', '7062:0:2', '7967:0:3', '8070:0:4']);
  assert.deepEqual(line(1), ['7747:0:1', '7242:1:2', '7967:1:3', '1927:1:4']);
  assert.deepEqual(line(2), ['7747:0:1', '7242:1:2', '1022:2:3', '1927:2:4']);
  assert.deepEqual(line(3), ['7747:0:1', '7062:0:2', '1022:3:3']);
  assert.deepEqual(line(4), ['1715:4:1']);
  const offered = (id, ply) => nav.options(id, ply).map((o) => `${o.branch}/${o.owner}:${o.move.from}${o.move.to}`);
  const cases = [
    ['start', 0, 0, ['0/0:7747', '4/4:1715']],
    ['main line after B', 0, 2, ['0/0:7967', '3/3:1022']],
    ['variation 1 after X', 1, 2, ['1/1:7967', '2/2:1022']],
    ['main line after A', 0, 1, ['0/0:7062', '1/1:7242']],
    ['inside 2, before its parent\'s move', 2, 1, ['2/1:7242']],
    ['end of the main line', 0, 4, []],
  ];
  for (const [name, id, ply, expected] of cases) assert.deepEqual(offered(id, ply), expected, name);
  const comments = { '0_0': 'start', '0_2': 'a\nb', '1_2': 'x', '2_4': 'q', '0_1': undefined, '1_4': undefined };
  for (const [key, text] of Object.entries(comments)) assert.equal(doc.comment(key), text, key);
  assert.equal(doc.binit, START);
});

test('hints: each kind on the value that has it', () => {
  const cases = [
    ['clean', [['title', 'ok'], ['comment1', '\xD6\xD0']], 'gbk', []],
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
    ['a variation reaching ply 1000', [['movelist', '7747'], ['move_0_990_1', '7747'.repeat(11)]], 'gbk',
     ['long-line']],
    ['tags written by the converter are not checked', [['binit', '"\'\x01'], ['ver', '[DhtmlXQ']], 'gbk', []],
  ];
  for (const [name, tags, encoding, expected] of cases) {
    const doc = PelorinDocument.read(documentOf(tags), encoding);
    assert.deepEqual({ name, kinds: doc.hints.map((h) => h.kind) }, { name, kinds: expected });
  }
});
