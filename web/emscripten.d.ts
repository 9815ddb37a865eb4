// What Emscripten's linker gives a JavaScript library (core_library.js).
export {};

declare global {
  const LibraryManager: { library: object };
  function mergeInto(library: object, functions: Record<string, (...args: number[]) => void>): void;
  const Module: { onChunk: (view: Uint8Array) => void };
  const HEAPU8: Uint8Array;
}
