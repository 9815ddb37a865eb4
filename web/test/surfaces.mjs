// What the page says of every file of a folder, in the judgement's words,
// one line a file: "NAME: words". All the files are given in one list, as a
// user drops a folder's games, so that they learn from each other; the
// lines are written once the list has settled, rereadings included.
//   node surfaces.mjs --page DIR --folder DIR --out FILE
// The browser is /usr/bin/chromium, or PELORIN_CHROMIUM.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

/** @type {Record<string, string>} */
const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) {
  args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}
for (const name of ['page', 'folder', 'out']) {
  if (!args[name]) throw new Error(`--${name} missing`);
}

/**
 * Every file below `folder` whose name ends in .xqf in any letter case.
 * @param {string} folder
 * @returns {string[]}
 */
function games(folder) {
  /** @type {string[]} */
  const found = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) found.push(...games(full));
    else if (/\.xqf$/i.test(entry.name)) found.push(full);
  }
  return found.sort();
}

const LEARNED = 'moves read with a mask learned from the other files';

const files = games(args.folder);
const browser = await chromium.launch({
  executablePath: process.env.PELORIN_CHROMIUM ?? '/usr/bin/chromium',
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
});
try {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(path.join(args.page, 'index.html')).href);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
  await page.getByLabel('XQF files', { exact: true }).setInputFiles(files);
  // Settled: every file listed, none converting, none waiting to be read
  // again; then a moment more, for a rereading that the last result starts.
  const settled = () =>
    page.waitForFunction(
      (n) =>
        document.querySelectorAll('article.file').length >= n &&
        document.body.dataset.pending === '0' &&
        document.querySelectorAll('article[aria-busy]').length === 0,
      files.length,
      { timeout: 120000 },
    );
  await settled();
  await page.waitForTimeout(1000);
  await settled();
  const lines = await page.evaluate((learned) => {
    /** @type {string[]} */
    const out = [];
    for (const item of document.querySelectorAll('article.file')) {
      const name = item.getAttribute('aria-label') ?? '';
      const line =
        item.querySelector('.judgement-line')?.textContent ??
        item.querySelector('[role="alert"] .error-words')?.textContent;
      const mask = item.querySelector('[data-mask]')?.textContent ?? '';
      const words = line ?? (mask === learned ? `converted; ${learned}` : 'converted');
      out.push(`${name}: ${words}`);
    }
    return out;
  }, LEARNED);
  fs.writeFileSync(args.out, lines.sort().join('\n') + '\n');
} finally {
  await browser.close();
}
