// The bridge to the core (app/web_entry.cpp built by Emscripten): the bytes
// of a game file in, the output gathered from its chunks, and how the moves
// were read. Used by the worker, and by the tests under node.

/**
 * @import { CodePage, CoreFactory, CoreModule, CoreOptions, Conversion, MaskReading }
 *   from './types'
 */

/** A large document reports its progress every this many bytes. */
const PROGRESS_STEP = 4 << 20;

export class Core {
  /** @param {CoreModule} module */
  constructor(module) {
    this.module = module;
    /** @type {Uint8Array[]} */
    this.chunks = [];
    this.written = 0;
    this.reported = 0;
    /** @type {((written: number) => void) | null} */
    this.onProgress = null;
    /** @param {Uint8Array} view */
    module.onChunk = (view) => {
      this.chunks.push(view.slice());
      this.written += view.length;
      if (this.onProgress && this.written - this.reported >= PROGRESS_STEP) {
        this.reported = this.written;
        this.onProgress(this.written);
      }
    };
  }

  /**
   * Starts the core.
   * @param {CoreFactory} factory
   * @param {CoreOptions} [options]
   */
  static async start(factory, options) {
    return new Core(await factory(options));
  }

  /**
   * Converts the bytes of one file as the program converts a file.
   * @param {Uint8Array} bytes
   * @param {CodePage} codePage
   * @param {(written: number) => void} [onProgress] told of the bytes written so far
   * @returns {Conversion}
   */
  convert(bytes, codePage, onProgress) {
    const core = this.module;
    this.chunks = [];
    this.written = 0;
    this.reported = 0;
    this.onProgress = onProgress ?? null;
    const at = core._pelorin_alloc(bytes.length);
    if (at === 0) return { status: 2, output: new Uint8Array(0), maskReading: 0 };
    let status;
    let maskReading;
    try {
      core.HEAPU8.set(bytes, at);
      status = core._pelorin_convert(at, bytes.length, codePage);
      // How that conversion read the moves, asked before anything else runs.
      maskReading = toMaskReading(core._pelorin_mask_reading());
    } finally {
      core._pelorin_free(at);
      this.onProgress = null;
    }
    const output = this.chunks.length === 1 ? this.chunks[0] : new Uint8Array(this.written);
    if (this.chunks.length > 1) {
      let offset = 0;
      for (const chunk of this.chunks) {
        output.set(chunk, offset);
        offset += chunk.length;
      }
    }
    this.chunks = [];
    return { status, output, maskReading };
  }
}

/**
 * @param {number} value what the core answered
 * @returns {MaskReading}
 */
function toMaskReading(value) {
  return value === 1 || value === 2 ? value : 0;
}
