// The byte comparison that decides whether a file's new result gives the
// document it gave before (the worker then keeps the texts it read, and the
// card keeps its document and board).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { sameBytes } from '../src/text.js';

test('sameBytes compares every byte and the length', () => {
  const cases = [
    { name: 'both empty', a: [], b: [], same: true },
    {
      name: 'equal, with 0x00 and high bytes',
      a: [0x00, 0xb0, 0x5d],
      b: [0x00, 0xb0, 0x5d],
      same: true,
    },
    { name: 'one longer', a: [0x41, 0x42], b: [0x41, 0x42, 0x00], same: false },
    { name: 'last byte differs', a: [0x41, 0x42], b: [0x41, 0x43], same: false },
    { name: 'first byte differs', a: [0xd6, 0xd0], b: [0xd5, 0xd0], same: false },
  ];
  for (const { name, a, b, same } of cases) {
    assert.equal(sameBytes(Uint8Array.from(a), Uint8Array.from(b)), same, name);
    assert.equal(sameBytes(Uint8Array.from(b), Uint8Array.from(a)), same, `${name}, reversed`);
  }
});
