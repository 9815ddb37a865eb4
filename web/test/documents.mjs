// Hand-made documents for the tests of the page's reader.

/**
 * A document of `tags`, each [name, value as a latin1 string of bytes or as
 * bytes].
 * @param {[string, string | Uint8Array][]} tags
 * @returns {Uint8Array}
 */
export function documentOf(tags) {
  /** @type {Buffer[]} */
  const parts = [Buffer.from('[DhtmlXQ]\r\n', 'latin1')];
  for (const [name, value] of tags) {
    parts.push(Buffer.from(`[DhtmlXQ_${name}]`, 'latin1'));
    parts.push(typeof value === 'string' ? Buffer.from(value, 'latin1') : Buffer.from(value));
    parts.push(Buffer.from(`[/DhtmlXQ_${name}]\r\n`, 'latin1'));
  }
  parts.push(Buffer.from('[/DhtmlXQ]\r\n', 'latin1'));
  return new Uint8Array(Buffer.concat(parts));
}

/** The start position's binit. */
export const START = '8979695949392919097717866646260600102030405060708012720323436383';
