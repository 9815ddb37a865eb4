// The modules that the page's build makes up (web/tools/build_page.mjs).

declare module 'pelorin:core' {
  /** The core's factory: pelorin_core.js, the module. */
  const createCore: import('./types').CoreFactory;
  export default createCore;
}

declare module 'pelorin:wasm' {
  /** The core's WebAssembly (pelorin_core.wasm), deflated (zlib) and in base64. */
  const base64: string;
  export default base64;
}

declare module 'pelorin:worker-source' {
  /** The worker's code: the core, src/worker.js and what it imports. */
  const source: string;
  export default source;
}

declare module 'pelorin:worker-script' {
  /** The worker's own script: src/worker_boot.js with the worker's code. */
  const source: string;
  export default source;
}
