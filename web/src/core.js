// The bridge to the core (app/web_entry.cpp built by Emscripten): the bytes
// of a game file in, the output gathered from its chunks, and the core's
// judgement of the file. One core converts every file of the page's list,
// and what it learns from one file's masked moves helps it read another's
// (its pool). Used by the worker, and by the tests under node.

/**
 * @import { CodePage, CoreFactory, CoreModule, CoreOptions, Conversion, GameStop,
 *   Judgement, MaskReading } from './types'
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
    // Status 2: no memory for the file's bytes.
    if (at === 0) {
      /** @type {Judgement} */
      const judgement = {
        converted: false,
        reading: 0,
        stop: 0,
        stopPly: 0,
        stopNode: 0,
        plies: 0,
      };
      return { status: 2, output: new Uint8Array(0), judgement, generation: 0 };
    }
    let status;
    try {
      core.HEAPU8.set(bytes, at);
      status = core._pelorin_convert(at, bytes.length, codePage);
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
    // The judgement and the pool's state belong to that conversion: they are
    // asked before anything else runs.
    return {
      status,
      output,
      judgement: judgementOf(core),
      generation: core._pelorin_pool_generation(),
    };
  }

  /**
   * Keeps what the last conversion took from the pool as the reading of the
   * list's file `key`.
   * @param {number} key
   */
  keep(key) {
    this.module._pelorin_pool_keep(key);
  }

  /**
   * Whether the pool as it is now may read the file `key` otherwise than
   * its conversion kept by `keep`: false when a conversion now would give
   * exactly the same output and judgement (true for a key never kept).
   * @param {number} key
   */
  readsOtherwise(key) {
    return this.module._pelorin_pool_reads_otherwise(key) !== 0;
  }

  /** The pool's generation now. */
  generation() {
    return this.module._pelorin_pool_generation();
  }

  /** Makes the core forget what it learned from the files so far. */
  resetPool() {
    this.module._pelorin_pool_reset();
  }
}

/**
 * The judgement of the last conversion, as the core gives it.
 * @param {CoreModule} core
 * @returns {Judgement}
 */
function judgementOf(core) {
  const stop = core._pelorin_stop_kind();
  return {
    converted: core._pelorin_converted() === 1,
    reading: toMaskReading(core._pelorin_mask_reading()),
    stop: /** @type {GameStop} */ (stop >= 0 && stop <= 3 ? stop : 0),
    stopPly: core._pelorin_stop_ply(),
    stopNode: core._pelorin_stop_node(),
    plies: core._pelorin_plies(),
  };
}

/**
 * @param {number} value what the core answered
 * @returns {MaskReading}
 */
function toMaskReading(value) {
  return value === 1 || value === 2 || value === 3 ? value : 0;
}
