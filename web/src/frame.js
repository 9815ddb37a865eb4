// The page's share of each frame for work that can wait a frame: drawing
// the cards of a long list, and handing the worker the files picked. Each
// kind of work keeps its own count of the time it took in this frame, and
// stops once its budget is used; the count starts again at the next frame
// (at the next turn when the page is hidden and has no frames).

/** @type {Map<string, number>} */
const spent = new Map();
let counting = false;

/**
 * The time that `work` may still take in this frame.
 * @param {string} work
 * @param {number} budget its share of a frame, in milliseconds
 */
export function timeLeft(work, budget) {
  return budget - (spent.get(work) ?? 0);
}

/**
 * Counts `ms` against `work` in this frame.
 * @param {string} work
 * @param {number} ms
 */
export function spend(work, ms) {
  spent.set(work, (spent.get(work) ?? 0) + ms);
  if (counting) return;
  counting = true;
  const restart = () => {
    spent.clear();
    counting = false;
  };
  if (document.hidden) setTimeout(restart, 0);
  else requestAnimationFrame(restart);
}

/**
 * Runs `action` at the next frame (at the next turn when the page is
 * hidden), after the counts have started again.
 * @param {() => void} action
 */
export function nextFrame(action) {
  if (document.hidden) setTimeout(action, 0);
  else requestAnimationFrame(action);
}
