// Bytes and texts: byte strings as one character per byte, searching bytes,
// decoding the games' texts (GBK or Big5) with the platform's decoder, and
// sizes in words.

/** @import { Encoding } from './types' */

/**
 * The bytes as one character per byte, so that string offsets are byte
 * offsets.
 * @param {Uint8Array} bytes
 * @returns {string}
 */
export function latin1(bytes) {
  if (bytes.length <= 0x8000) {
    // apply takes the typed array as it is; a spread would iterate it.
    return String.fromCharCode.apply(
      null,
      /** @type {number[]} */ (/** @type {unknown} */ (bytes)),
    );
  }
  const parts = [];
  for (let i = 0; i < bytes.length; i += 0x8000) {
    parts.push(latin1(bytes.subarray(i, i + 0x8000)));
  }
  return parts.join('');
}

/**
 * @param {string} text one byte a character
 * @returns {Uint8Array}
 */
export function asciiBytes(text) {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

/**
 * The offset of the first `pattern` in `bytes` from `from` on; -1 if none.
 * @param {Uint8Array} bytes
 * @param {Uint8Array} pattern
 * @param {number} from
 * @returns {number}
 */
export function find(bytes, pattern, from) {
  const first = pattern[0];
  for (let at = bytes.indexOf(first, from); at !== -1; at = bytes.indexOf(first, at + 1)) {
    let i = 1;
    while (i < pattern.length && bytes[at + i] === pattern[i]) i++;
    if (i === pattern.length) return at;
  }
  return -1;
}

/**
 * Whether `a` and `b` hold the same bytes.
 * @param {Uint8Array} a
 * @param {Uint8Array} b
 */
export function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    if (a[i] !== b[i]) return false;
  }
  return true;
}

/** @type {Map<string, TextDecoder>} */
const decoders = new Map();

/**
 * The bytes decoded; with `fatal`, a byte sequence that the encoding cannot
 * decode throws instead of becoming U+FFFD.
 * @param {Uint8Array} bytes
 * @param {Encoding} encoding
 * @param {boolean} [fatal]
 * @returns {string}
 */
export function decode(bytes, encoding, fatal = false) {
  const key = fatal ? `${encoding}!` : encoding;
  let decoder = decoders.get(key);
  if (!decoder) {
    decoder = new TextDecoder(encoding, { fatal });
    decoders.set(key, decoder);
  }
  return decoder.decode(bytes);
}

/**
 * The bytes decoded, or null where the encoding cannot decode them.
 * @param {Uint8Array} bytes
 * @param {Encoding} encoding
 * @returns {string | null}
 */
export function decodeStrictly(bytes, encoding) {
  try {
    return decode(bytes, encoding, true);
  } catch {
    return null;
  }
}

/** @type {Record<Encoding, (b: number) => boolean>} */
export const LEAD = {
  gbk: (b) => b >= 0x81 && b <= 0xfe,
  big5: (b) => b >= 0xa1 && b <= 0xf9,
};

/** @type {Record<Encoding, (b: number) => boolean>} */
export const TRAIL = {
  gbk: (b) => (b >= 0x40 && b <= 0x7e) || (b >= 0x80 && b <= 0xfe),
  big5: (b) => (b >= 0x40 && b <= 0x7e) || (b >= 0xa1 && b <= 0xfe),
};

/** @type {Record<Encoding, Encoding>} */
export const OTHER = { gbk: 'big5', big5: 'gbk' };

/** @type {Record<Encoding, string>} */
export const LABEL = { gbk: 'GBK', big5: 'BIG5' };

/**
 * A size in words: KiB up to a MiB, MiB from there.
 * @param {number} n bytes
 */
export function megabytes(n) {
  return n >= 1 << 20 ? `${(n / (1 << 20)).toFixed(1)} MiB` : `${Math.ceil(n / 1024)} KiB`;
}
