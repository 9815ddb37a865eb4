// Measures what the encoding hint decides on (src/hints.js, PLAUSIBLE):
// generated game texts are written in GBK (simplified script) and in Big5
// (traditional script) and decoded both ways; printed are the shares of
// common characters, for single texts and for documents of several texts,
// in the right encoding and, where the bytes decode there too, in the
// wrong one, and how often the hint would fire on each.
//   node web/tools/measure_encoding.mjs [COUNT]
import { judgeEncoding } from '../src/hints.js';
import { countCommon } from '../src/common_chars.js';
import { decodeStrictly } from '../src/text.js';
import { encode, gameText, Random } from '../test/generated_texts.mjs';

const count = Number(process.argv[2] ?? 2000);
const random = new Random(20240611);

/** @param {number[]} values */
function spread(values) {
  const sorted = [...values].sort((a, b) => a - b);
  /** @param {number} q */
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  /** @param {number} v */
  const pct = (v) => `${Math.round(v * 100)}%`;
  return (
    `n=${sorted.length} min ${pct(sorted[0])} p5 ${pct(at(0.05))} median ${pct(at(0.5))} ` +
    `p95 ${pct(at(0.95))} max ${pct(sorted[sorted.length - 1])}`
  );
}

/** @param {string} text */
const share = (text) => {
  const c = countCommon(text);
  return c.total === 0 ? 1 : c.common / c.total;
};

/** @type {[string, 'gbk' | 'big5', 'gbk' | 'big5', 'simplified' | 'traditional'][]} */
const kinds = [
  ['GBK texts', 'gbk', 'big5', 'simplified'],
  ['Big5 texts', 'big5', 'gbk', 'traditional'],
];
for (const [label, encoding, other, script] of kinds) {
  /** @type {number[]} */
  const right = [];
  /** @type {number[]} */
  const wrong = [];
  /** @type {number[]} */
  const docRight = [];
  /** @type {number[]} */
  const docWrong = [];
  let validBoth = 0;
  let docsValidBoth = 0;
  let fired = 0;
  let firedRight = 0;
  for (let i = 0; i < count; i++) {
    const texts = [];
    const parts = 3 + random.below(6);
    for (let j = 0; j < parts; j++) texts.push(gameText(random)[script]);
    /** @type {{ right: string[], wrong: string[] }} */
    const decoded = { right: [], wrong: [] };
    for (const text of texts) {
      const bytes = encode(text, encoding);
      if (!bytes) throw new Error(`no ${encoding} bytes for ${text}`);
      const asRight = decodeStrictly(bytes, encoding) ?? '';
      const asWrong = decodeStrictly(bytes, other);
      right.push(share(asRight));
      decoded.right.push(asRight);
      if (asWrong !== null) {
        validBoth++;
        wrong.push(share(asWrong));
        decoded.wrong.push(asWrong);
      }
    }
    if (decoded.wrong.length === texts.length) {
      docsValidBoth++;
      const asWrong = judgeEncoding({ chosen: decoded.wrong, other: decoded.right });
      docWrong.push(asWrong.chosen);
      if (asWrong.implausible) fired++;
      const asRight = judgeEncoding({ chosen: decoded.right, other: decoded.wrong });
      if (asRight.implausible) firedRight++;
    }
    docRight.push(judgeEncoding({ chosen: decoded.right, other: decoded.right }).chosen);
  }
  console.log(
    `${label}: ${right.length} texts, ${validBoth} of them also valid in the other encoding`,
  );
  console.log(`  one text, right encoding:    ${spread(right)}`);
  console.log(`  one text, wrong encoding:    ${spread(wrong)}`);
  console.log(`  document, right encoding:    ${spread(docRight)}`);
  console.log(`  document, wrong encoding:    ${spread(docWrong)}`);
  console.log(
    `  documents valid both ways: ${docsValidBoth}; the hint fires on ${fired} read wrongly, ` +
      `on ${firedRight} read rightly`,
  );
}
