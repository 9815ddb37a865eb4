// Screenshots of the page with a list of good, problem and failed files, at
// a desktop's width and a phone's (390 px), for looking at the layout.
//   node tools/screenshots.mjs --page DIR --out DIR FILE...
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

/** @type {Record<string, string>} */
const args = {};
/** @type {string[]} */
const files = [];
for (let i = 2; i < process.argv.length; i++) {
  const arg = process.argv[i];
  if (arg.startsWith('--')) args[arg.slice(2)] = process.argv[++i];
  else files.push(path.resolve(arg));
}
if (!args.page || !args.out || files.length === 0) {
  console.error('usage: node tools/screenshots.mjs --page DIR --out DIR FILE...');
  process.exit(2);
}
fs.mkdirSync(args.out, { recursive: true });
const browser = await chromium.launch({
  executablePath: process.env.PELORIN_CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
});
for (const [name, width] of [
  ['desktop', 1200],
  ['phone', 390],
]) {
  const page = await browser.newPage({ viewport: { width: Number(width), height: 900 } });
  await page.goto(pathToFileURL(path.join(args.page, 'index.html')).href);
  await page.waitForSelector('body[data-ready="true"]');
  await page.getByLabel('XQF files', { exact: true }).setInputFiles(files);
  await page.waitForFunction(
    (n) =>
      document.querySelectorAll('article.file').length >= n &&
      document.body.dataset.pending === '0',
    files.length,
  );
  // Open every board and document, so that the picture shows them.
  // Cards out of view are drawn too.
  await page.evaluate(() => {
    for (const box of document.querySelectorAll('details')) box.setAttribute('open', '');
  });
  await page.addStyleTag({ content: '.file { content-visibility: visible !important; }' });
  await page.waitForTimeout(300);
  const out = path.join(args.out, `${name}.png`);
  await page.screenshot({ path: out, fullPage: true });
  console.log(out);
  // The top of the page, and each card on its own.
  await page.screenshot({ path: path.join(args.out, `${name}-top.png`) });
  const cards = page.locator('article.file');
  for (let i = 0; i < (await cards.count()); i++) {
    await cards.nth(i).screenshot({ path: path.join(args.out, `${name}-card${i + 1}.png`) });
  }
  await page.close();
}
await browser.close();
