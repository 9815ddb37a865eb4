// The zip library's inflater, for the worker in a browser without its own
// (DecompressionStream), in a module of its own so that the worker imports
// it only there.
export { unzlibSync } from 'fflate';
