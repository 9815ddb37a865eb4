// The zip library's one function that the page uses, in a module of its own
// so that the page imports it only when a zip is made: the library sets up
// its tables when it is first evaluated.
export { zipSync } from 'fflate';
