// The page's speed and size in headless Chromium, printed (no test times
// anything): the module's start, a typical game picked at navigation start,
// one typical game, 100 games at once, 1,000 games at once with the page's
// responsiveness meanwhile, a 16 MB game with the page's
// responsiveness meanwhile, and the gzipped size of the page's files.
//   node web/bench.mjs [--page build/web/page] [--native build/web/native]
//                      [--work build/web/bench] [--runs 6] [--thousand-runs 3]
//                      [--base OLD_PAGE_DIR] [--start-only 1] [--thousand-only 1]
// --base measures the start and the 1,000 games on an older build of the
// page too, alternating with this one; --start-only stops after the start,
// --thousand-only measures the 1,000 games alone.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';

/** @import { Page } from 'playwright-core' */

/** @type {Record<string, string>} */
const args = {
  page: 'build/web/page',
  native: 'build/web/native',
  work: 'build/web/bench',
  runs: '6',
  'thousand-runs': '3',
};
for (let i = 2; i + 1 < process.argv.length; i += 2) {
  args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}
const runs = Number(args.runs);
const pageUrl = pathToFileURL(path.resolve(args.page, 'index.html')).href;

/**
 * Starts keeping, in window.frameGap, the longest gap between two animation
 * frames of `page`, and in window.frameGapAfterPick the longest from the
 * pick on (window.benchStart): a gap that spans the pick counts from it, so
 * that the browser's own taking of the files, before the page hears of
 * them, is left out.
 * @param {Page} page
 */
function watchFrames(page) {
  return page.evaluate(() => {
    window.frameGap = 0;
    window.frameGapAfterPick = 0;
    let last = performance.now();
    /** @param {number} now */
    const tick = (now) => {
      window.frameGap = Math.max(window.frameGap, now - last);
      const picked = window.benchStart;
      if (picked !== undefined && now > picked) {
        window.frameGapAfterPick = Math.max(window.frameGapAfterPick, now - Math.max(last, picked));
      }
      last = now;
      window.frameLoop = requestAnimationFrame(tick);
    };
    window.frameLoop = requestAnimationFrame(tick);
  });
}

/**
 * Writes a game unless it is there: a random tree of `size` bytes, or, with
 * `legal`, a game of legal moves of that size as real games are, masked
 * with the standard text or (`otherMask`) with another one.
 * @param {string} file
 * @param {string} size
 * @param {number} random
 * @param {{ legal?: boolean, otherMask?: boolean }} [kind]
 */
function makeGame(file, size, random, kind = {}) {
  if (fs.existsSync(file)) return;
  const options = kind.legal
    ? ['--comments', '10', '--variations', '3', '--legal']
    : ['--comments', '30', '--variations', '10'];
  if (kind.otherMask) options.push('--other-mask');
  const made = spawnSync(path.join(args.native, 'make_large_game'), [
    '--size',
    size,
    '--version',
    '18',
    ...options,
    '--random',
    String(random),
    file,
  ]);
  if (made.status !== 0) throw new Error(`make_large_game: ${made.stderr}`);
}

/** @param {number[]} values */
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
/** @param {number} value */
const ms = (value) => `${value.toFixed(value < 10 ? 2 : 0)} ms`;

fs.mkdirSync(args.work, { recursive: true });
/** @type {string[]} */
const typical = [];
// Typical games of legal moves, three in five masked with a text other than
// the standard one, as most games in circulation are.
for (let i = 1; i <= 100; i++) {
  const otherMask = i % 5 < 3;
  const file = path.join(args.work, `typical-${i}${otherMask ? '-other' : ''}.xqf`);
  makeGame(file, '5K', i, { legal: true, otherMask });
  typical.push(file);
}
const large = path.join(args.work, 'large-16M.xqf');
makeGame(large, '16M', 1);

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
  ],
});

/**
 * A page, ready to convert, that keeps in window.benchStart when the files
 * were picked: before the page's own handling of them.
 * @param {string} [url]
 */
async function openPage(url = pageUrl) {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
  await page.evaluate(() =>
    window.addEventListener(
      'change',
      () => {
        window.benchStart = performance.now();
      },
      true,
    ),
  );
  return page;
}

/**
 * @param {Page} page
 * @param {string[]} files
 */
async function convert(page, files) {
  const before = await page.evaluate(() => window.pelorinStats.conversions.length);
  await page.getByLabel('XQF files', { exact: true }).setInputFiles(files);
  await page.waitForFunction(
    (n) => window.pelorinStats.conversions.length >= n && document.body.dataset.pending === '0',
    before + files.length,
    { timeout: 120000 },
  );
  return page.evaluate(
    (from) => ({
      listedMs: (window.pelorinStats.listedAt ?? NaN) - window.benchStart,
      conversions: window.pelorinStats.conversions.slice(from),
    }),
    before,
  );
}

console.log(`page ${pageUrl}, ${runs} runs each, medians`);
if (args['thousand-only']) {
  await thousandGames();
  await browser.close();
  process.exit(0);
}

// 1 and 2. The start, on this page and, with --base, alternately on an
// older build of it, and against the least a page's worker can take: an
// empty page that starts a worker which only says it is there.
//
// The driver hears of each page's figures from a line that the page logs,
// and asks for them only then: waiting for a condition in the page
// (waitForFunction, waitForSelector) has the driver put its own script
// into the page first, whose compiling holds the page's main thread for
// 30 to 300 ms at an unforeseeable moment of the start being measured.
/**
 * Resolves when `page` logs `text`; set up before the page loads.
 * @param {Page} page
 * @param {string} text
 * @returns {Promise<void>}
 */
function logged(page, text) {
  return new Promise((resolve) => {
    /** @param {import('playwright-core').ConsoleMessage} message */
    const heard = (message) => {
      if (message.text() !== text) return;
      page.off('console', heard);
      resolve();
    };
    page.on('console', heard);
  });
}

// The module's start: from the start of navigation to the worker's ready
// message, and from the load event to it.
/** @param {string} url */
async function moduleStart(url) {
  const page = await browser.newPage();
  await page.addInitScript(() => {
    const watch = new MutationObserver(() => {
      if (document.body?.dataset.ready !== 'true') return;
      watch.disconnect();
      // After the load event, whose time is one of the figures.
      const told = () => setTimeout(() => console.debug('bench-ready'));
      if (document.readyState === 'complete') told();
      else addEventListener('load', told, { once: true });
    });
    watch.observe(document, { attributes: true, subtree: true, attributeFilter: ['data-ready'] });
  });
  const ready = logged(page, 'bench-ready');
  await page.goto(url, { waitUntil: 'commit' });
  await ready;
  const t = await page.evaluate(() => ({
    ready: window.pelorinStats.readyAt ?? NaN,
    load: /** @type {PerformanceNavigationTiming} */ (performance.getEntriesByType('navigation')[0])
      .loadEventEnd,
    created: window.pelorinStats.workerCreatedAt,
    inWorker: window.pelorinStats.workerReadyMs ?? NaN,
  }));
  await page.close();
  return { ...t, afterLoad: t.ready - t.load };
}

// A typical game picked at navigation start: the page takes it at its
// first paint, and the worker converts it as soon as the core is ready. The
// game is given to the file input from inside the page the moment the
// input exists (as a user's pick, without the driver's round trips), and
// the times are the page's own clock from navigation start: when it was
// picked, when its card was drawn (its texts, document and board in the
// page) and when the frame that shows it was painted.
/**
 * @param {string} url
 * @param {string} file
 */
async function pickedAtStart(url, file) {
  const page = await browser.newPage();
  const bytes = Array.from(fs.readFileSync(file));
  await page.addInitScript(
    ({ bytes, name }) => {
      const give = () => {
        const input = document.getElementById('files');
        if (!(input instanceof HTMLInputElement)) return false;
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(bytes)], name));
        input.files = transfer.files;
        window.benchPicked = performance.now();
        input.dispatchEvent(new Event('change', { bubbles: true }));
        return true;
      };
      const watch = new MutationObserver(() => {
        if (give()) watch.disconnect();
      });
      watch.observe(document, { childList: true, subtree: true });
      // The frame that shows the card: looked for at each frame, and a task
      // queued from that frame runs once it is painted.
      const frame = () => {
        if (window.pelorinStats?.conversions.length === 1) {
          setTimeout(() => {
            window.benchPainted = performance.now();
            console.debug('bench-painted');
          });
          return;
        }
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    },
    { bytes, name: path.basename(file) },
  );
  const painted = logged(page, 'bench-painted');
  await page.goto(url, { waitUntil: 'commit' });
  await painted;
  const t = await page.evaluate(() => ({
    picked: window.benchPicked,
    shown: window.pelorinStats.conversions[0].shownAt,
    painted: window.benchPainted,
  }));
  await page.close();
  return t;
}

// The empty page: its script starts a worker from a blob URL (as the page
// does) whose first statement says it is ready.
const emptyPage = path.join(args.work, 'empty', 'index.html');
fs.mkdirSync(path.dirname(emptyPage), { recursive: true });
fs.writeFileSync(
  emptyPage,
  `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Empty</title><script>
const worker = new Worker(URL.createObjectURL(new Blob(['postMessage(0)'], { type: 'text/javascript' })));
worker.onmessage = () => { window.emptyReadyAt = performance.now(); console.debug('bench-ready'); };
</script></head><body><p>Empty</p></body></html>
`,
);
const emptyUrl = pathToFileURL(emptyPage).href;
async function emptyStart() {
  const page = await browser.newPage();
  const heard = logged(page, 'bench-ready');
  await page.goto(emptyUrl, { waitUntil: 'commit' });
  await heard;
  const ready = await page.evaluate(() => window.emptyReadyAt);
  await page.close();
  return ready;
}

/**
 * @typedef {object} StartFigures
 * @property {number[]} ready
 * @property {number[]} afterLoad
 * @property {number[]} created
 * @property {number[]} inWorker
 * @property {number[]} shown
 * @property {number[]} painted
 * @property {number[]} picked
 */
/** @returns {StartFigures} */
const noFigures = () => ({
  ready: [],
  afterLoad: [],
  created: [],
  inWorker: [],
  shown: [],
  painted: [],
  picked: [],
});
/** @type {{ url: string, label: string, figures: StartFigures }[]} */
const pages = [{ url: pageUrl, label: 'page', figures: noFigures() }];
if (args.base) {
  pages.push({
    url: pathToFileURL(path.resolve(args.base, 'index.html')).href,
    label: 'base',
    figures: noFigures(),
  });
}
/** @type {number[]} */
const empty = [];
for (let i = 0; i < runs; i++) {
  empty.push(await emptyStart());
  for (const { url, figures } of i % 2 === 0 ? pages : [...pages].reverse()) {
    const m = await moduleStart(url);
    figures.ready.push(m.ready);
    figures.afterLoad.push(m.afterLoad);
    figures.created.push(m.created);
    figures.inWorker.push(m.inWorker);
    const p = await pickedAtStart(url, typical[i % typical.length]);
    figures.shown.push(p.shown);
    figures.painted.push(p.painted);
    figures.picked.push(p.picked);
  }
}
const emptyMs = median(empty);
console.log(`empty page:                its worker ready ${ms(emptyMs)} after navigation start`);
for (const { label, figures: f } of pages) {
  const prefix = pages.length > 1 ? `${label}: ` : '';
  console.log(
    `${prefix}module ready:              ${ms(median(f.ready))} after navigation start, ` +
      `${ms(median(f.afterLoad))} after the load event (worker created at ${ms(median(f.created))}, ` +
      `${ms(median(f.inWorker))} from its start to ready)`,
  );
  console.log(
    `${prefix}picked at navigation start: shown ${ms(median(f.shown))} after navigation start ` +
      `(${(median(f.shown) / emptyMs).toFixed(2)}x the empty page's worker), painted ` +
      `${ms(median(f.painted))}, picked at ${ms(median(f.picked))} ` +
      `(shown: ${f.shown.map((t) => t.toFixed(0)).join(', ')} ms)`,
  );
}
if (args['start-only']) {
  await browser.close();
  process.exit(0);
}

// 3. One typical game (about 5 KB), converted one at a time.
/** @type {number[]} */
const single = [];
/** @type {number[]} */
const singleRound = [];
const page = await openPage();
for (let i = 0; i < Math.max(runs, 20); i++) {
  const { conversions } = await convert(page, [typical[i % typical.length]]);
  single.push(conversions[0].convertMs);
  singleRound.push(conversions[0].roundTripMs);
}
await page.close();
console.log(
  `5 KB game:                 ${ms(median(single))} converting in the worker, ` +
    `${ms(median(singleRound))} from the page to the page (${fs.statSync(typical[0]).size} bytes)`,
);

// 4. 100 typical games picked at once: from the input's change to the last
// one listed.
/** @type {number[]} */
const hundred = [];
/** @type {number[]} */
let perGame = [];
for (let i = 0; i < runs; i++) {
  const p = await openPage();
  const result = await convert(p, typical);
  hundred.push(result.listedMs);
  perGame = perGame.concat(result.conversions.map((c) => c.convertMs));
  await p.close();
}
console.log(
  `100 games at once:         ${ms(median(hundred))} until all are listed ` +
    `(${ms(median(perGame))} converting each)`,
);

// 4b. 1,000 typical games picked at once, as a collection is: from the pick
// until all are listed and settled (rereadings with what the files teach
// each other included, every card drawn with its outcome), and the longest
// gap between two animation frames meanwhile. With --base, alternating with
// the older build.
async function thousandGames() {
  /** @type {string[]} */
  const thousand = [];
  for (let i = 1; i <= 1000; i++) {
    const file = path.join(args.work, 'thousand', `game-${String(i).padStart(4, '0')}.xqf`);
    if (!fs.existsSync(file)) {
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.copyFileSync(typical[(i - 1) % typical.length], file);
    }
    thousand.push(file);
  }
  /** @param {string} url */
  const once = async (url) => {
    const p = await openPage(url);
    await watchFrames(p);
    await convert(p, thousand);
    await p.waitForFunction(
      () =>
        document.body.dataset.pending === '0' &&
        document.querySelectorAll('article[aria-busy]').length === 0,
      null,
      { timeout: 120000 },
    );
    const figures = await p.evaluate(() => ({
      total: performance.now() - window.benchStart,
      gap: window.frameGap,
      gapAfterPick: window.frameGapAfterPick,
    }));
    await p.close();
    return figures;
  };
  const builds = [{ label: args.base ? 'page: ' : '', url: pageUrl }];
  if (args.base) {
    builds.push({
      label: 'base: ',
      url: pathToFileURL(path.resolve(args.base, 'index.html')).href,
    });
  }
  /** @type {Map<string, { total: number, gap: number, gapAfterPick: number }[]>} */
  const figures = new Map(builds.map((b) => [b.url, []]));
  for (let i = 0; i < Number(args['thousand-runs']); i++) {
    for (const { url } of i % 2 === 0 ? builds : [...builds].reverse()) {
      figures.get(url)?.push(await once(url));
    }
  }
  for (const { label, url } of builds) {
    const f = figures.get(url) ?? [];
    const totals = f.map((r) => r.total);
    const gaps = f.map((r) => r.gapAfterPick);
    console.log(
      `${label}1,000 games at once:       ${ms(median(totals))} from the pick until all are ` +
        `listed and settled, longest frame gap from the pick on ${ms(median(gaps))} ` +
        `(median of the runs' longest; largest ${ms(Math.max(...gaps))}; with the browser's ` +
        `taking of the files before the page hears of them ${ms(median(f.map((r) => r.gap)))}; ` +
        `runs: ${totals.map((t) => (t / 1000).toFixed(1)).join(', ')} s)`,
    );
  }
}
if (!args['thousand-only']) await thousandGames();

// 5. A 16 MB game: the conversion time, and the longest gap between two
// animation frames of the page meanwhile (the page stays responsive).
/** @type {number[]} */
const bigTimes = [];
/** @type {number[]} */
const gaps = [];
let outputBytes = 0;
let progressSeen = false;
for (let i = 0; i < Math.min(runs, 3); i++) {
  const p = await openPage();
  await watchFrames(p);
  const watch = p
    .waitForFunction(
      () => /written/.test(document.querySelector('article .state')?.textContent || ''),
      null,
      { timeout: 60000 },
    )
    .then(
      () => {
        progressSeen = true;
      },
      () => {},
    );
  const result = await convert(p, [large]);
  await watch;
  bigTimes.push(result.conversions[0].roundTripMs);
  gaps.push(await p.evaluate(() => window.frameGap));
  outputBytes = await p.evaluate(() => {
    const m = /\(([\d.]+) MiB\)/.exec(
      document.querySelector('.document summary')?.textContent ?? '',
    );
    return m ? Number(m[1]) : 0;
  });
  await p.close();
}
console.log(
  `16 MB game:                ${ms(median(bigTimes))} from the page to the page ` +
    `(${outputBytes} MiB document), longest frame gap meanwhile ${ms(Math.max(...gaps))}, ` +
    `progress shown: ${progressSeen ? 'yes' : 'no'}`,
);
await browser.close();

// 6. The page's files, gzipped one by one (as a server sends them).
let total = 0;
const sizes = fs
  .readdirSync(args.page)
  .sort()
  .map((file) => {
    const gz = zlib.gzipSync(fs.readFileSync(path.join(args.page, file)), { level: 9 }).length;
    total += gz;
    return `${file} ${(gz / 1024).toFixed(1)}`;
  });
console.log(
  `page files gzipped:        ${(total / 1024).toFixed(1)} KiB (${sizes.join(', ')} KiB)`,
);
