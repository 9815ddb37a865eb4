// The page in headless Chromium, opened from file:// as a user opens it by
// double-click: picking files, the encodings, Copy, Download, Download all,
// the board, the hints on crafted files, the errors of damaged files in
// plain words, the count of converted and failed files, and files given
// before the core has started. Every document is checked against the
// native program's output.
//   node browser.mjs --page DIR --native DIR --testdata DIR --work DIR
// DIR of --native holds Pelorin, make_web_corpus and make_large_game; the
// browser is /usr/bin/chromium, or PELORIN_CHROMIUM.
import { spawnSync } from 'node:child_process';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { unzipSync } from 'fflate';
import { chromium } from 'playwright-core';
import { encode } from './generated_texts.mjs';

/** @import { BrowserContext, Locator, Page } from 'playwright-core' */

/** @type {Record<string, string>} */
const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) {
  args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}
for (const name of ['page', 'native', 'testdata', 'work']) {
  if (!args[name]) throw new Error(`--${name} missing`);
}
const pageUrl = pathToFileURL(path.join(args.page, 'index.html')).href;
const corpus = path.join(args.work, 'corpus');
const sample = path.join(args.testdata, 'sample.xqf');
/** @param {string} name */
const corpusFile = (name) => path.join(corpus, `${name}.xqf`);

/**
 * The sample game with other header texts, written in `encoding`: the texts
 * are length-prefixed fields at fixed offsets (xqf/header.h), not masked in
 * any version. Its comments stay as they are, in GBK.
 * @param {string} name
 * @param {'gbk' | 'big5'} encoding
 * @param {{ title: string, event: string, red: string, black: string }} texts
 * @returns {string} the file
 */
function sampleWith(name, encoding, texts) {
  const file = path.join(args.work, name);
  const bytes = fs.readFileSync(sample);
  /** @type {[number, number, string][]} */
  const fields = [
    [80, 63, texts.title],
    [208, 63, texts.event],
    [304, 15, texts.red],
    [320, 15, texts.black],
  ];
  for (const [offset, max, text] of fields) {
    const value = encode(text, encoding);
    if (!value || value.length > max) throw new Error(`no room for ${text}`);
    bytes.fill(0, offset, offset + 1 + max);
    bytes[offset] = value.length;
    bytes.set(value, offset + 1);
  }
  fs.writeFileSync(file, bytes);
  return file;
}

// A game in Big5, and one in GBK whose texts all decode as Big5 too (so
// does the sample's title, not its event).
const big5Sample = () =>
  sampleWith('big5_sample.xqf', 'big5', {
    title: '中炮對屏風馬',
    event: '全國象棋個人賽',
    red: '紅方',
    black: '黑方',
  });
const gbkSample = () =>
  sampleWith('gbk_sample.xqf', 'gbk', {
    title: '中炮对屏风马',
    event: '象棋大师邀请赛',
    red: '红方',
    black: '黑方',
  });

/**
 * The native program's output for `file`.
 * @param {string} file
 * @param {'GBK' | 'BIG5'} word
 * @returns {Buffer}
 */
function native(file, word) {
  const result = spawnSync(path.join(args.native, 'Pelorin'), [word, file], { maxBuffer: 1 << 30 });
  assert.equal(result.status, 0, `native exit code for ${file}`);
  return result.stdout;
}

/** @type {BrowserContext | undefined} */
let browser;
/** @type {string} */
let userData;

before(() => {
  fs.rmSync(args.work, { recursive: true, force: true });
  fs.mkdirSync(corpus, { recursive: true });
  /** @type {[string, string[]][]} */
  const tools = [
    ['make_web_corpus', [corpus, '1']],
    [
      'make_large_game',
      [
        '--size',
        '1M',
        '--version',
        '18',
        '--comments',
        '30',
        '--variations',
        '10',
        corpusFile('large'),
      ],
    ],
  ];
  for (const [tool, toolArgs] of tools) {
    const made = spawnSync(path.join(args.native, tool), toolArgs);
    assert.equal(made.status, 0, `${tool}: ${made.stderr}`);
  }
  userData = fs.mkdtempSync(path.join(args.work, 'profile-'));
});

async function launch() {
  if (browser) return browser;
  browser = await chromium.launchPersistentContext(userData, {
    executablePath: process.env.PELORIN_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    acceptDownloads: true,
    viewport: { width: 1200, height: 900 },
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      '--disable-dev-shm-usage',
    ],
  });
  return browser;
}

after(async () => {
  if (browser) await browser.close();
});

/** @type {WeakMap<Page, string[]>} */
const pageErrors = new WeakMap();

/**
 * A fresh page from file://, ready to convert, with its errors collected.
 * @returns {Promise<Page>}
 */
async function openPage() {
  const context = await launch();
  const page = await context.newPage();
  /** @type {string[]} */
  const errors = [];
  pageErrors.set(page, errors);
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(pageUrl);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 10000 });
  return page;
}

/**
 * @param {Page} page
 * @param {string[]} files
 */
async function pick(page, files) {
  await page.getByLabel('XQF files', { exact: true }).setInputFiles(files);
  await settle(page, files.length);
}

/**
 * Waits until `count` files are listed and none is converting.
 * @param {Page} page
 * @param {number} count
 */
async function settle(page, count) {
  await page.waitForFunction(
    (n) =>
      document.querySelectorAll('article.file').length >= n &&
      document.body.dataset.pending === '0' &&
      document.querySelectorAll('article[aria-busy]').length === 0,
    count,
  );
}

/** The judgement of a game whose moves the core could not read. */
const UNREADABLE =
  'moves unreadable: do not post this document; export the game again from the editor it came from';

/** @param {Page} page @param {string} name */
const article = (page, name) => page.getByRole('article', { name, exact: true });

/**
 * The bytes decoded by the browser's own TextDecoder.
 * @param {Page} page
 * @param {Uint8Array} bytes
 * @param {'gbk' | 'big5'} encoding
 * @returns {Promise<string>}
 */
async function browserDecode(page, bytes, encoding) {
  return page.evaluate(({ b, e }) => new TextDecoder(e).decode(new Uint8Array(b)), {
    b: Array.from(bytes),
    e: encoding,
  });
}

/**
 * @param {Page} page
 * @param {Locator} button
 */
async function download(page, button) {
  const [event] = await Promise.all([page.waitForEvent('download'), button.click()]);
  const file = await event.path();
  return { name: event.suggestedFilename(), bytes: fs.readFileSync(file) };
}

describe('the page from file://', () => {
  test('picked game: texts, document and download equal the program', async () => {
    const page = await openPage();
    await pick(page, [sample]);
    const item = article(page, 'sample.xqf');
    const expected = native(sample, 'GBK');
    const facts = item.locator('dl.facts');
    await assert.doesNotReject(facts.getByText('中炮对屏风马', { exact: true }).waitFor());
    for (const text of ['全国象棋个人赛', '红方', '黑方', '红胜', '2026-03-14']) {
      assert.equal(await facts.getByText(text, { exact: true }).count(), 1, text);
    }
    assert.equal(
      await item.locator('pre').textContent(),
      await browserDecode(page, expected, 'gbk'),
    );
    const saved = await download(page, item.getByRole('button', { name: 'Download', exact: true }));
    assert.equal(saved.name, 'sample.txt');
    assert.ok(saved.bytes.equals(expected), 'downloaded bytes equal the native output');
    assert.equal(await page.getByRole('button', { name: 'Download all' }).isVisible(), false);
    assert.equal(await page.getByRole('status').textContent(), '1 file converted.');
    assert.deepEqual(pageErrors.get(page), []);
    await page.close();
  });

  test('Copy puts the decoded document on the clipboard', async () => {
    const page = await openPage();
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    await pick(page, [sample]);
    const item = article(page, 'sample.xqf');
    await item.getByRole('button', { name: 'Copy', exact: true }).click();
    await item.getByText('Copied.').waitFor();
    const clipboard = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(clipboard, await browserDecode(page, native(sample, 'GBK'), 'gbk'));
    await page.close();
  });

  test('encoding for all files and for one file', async () => {
    const page = await openPage();
    const files = [sample, corpusFile('hint_encoding')];
    await pick(page, files);
    await page.getByLabel('Encoding', { exact: true }).selectOption({ label: 'BIG5' });
    await settle(page, 2);
    for (const file of files) {
      const item = article(page, path.basename(file));
      const expected = native(file, 'BIG5');
      assert.equal(
        await item.locator('pre').textContent(),
        await browserDecode(page, expected, 'big5'),
      );
      const saved = await download(
        page,
        item.getByRole('button', { name: 'Download', exact: true }),
      );
      assert.ok(saved.bytes.equals(expected), `${file}: BIG5 download equals the native output`);
    }
    // GBK texts read as BIG5 where they are not valid BIG5: a hint that
    // switches this file alone back to GBK.
    const item = article(page, 'hint_encoding.xqf');
    const hint = item.locator('[data-hint="encoding"]');
    assert.match((await hint.textContent()) ?? '', /not valid BIG5 but are valid GBK/);
    await hint.getByRole('button', { name: 'Use GBK' }).click();
    await settle(page, 2);
    assert.equal(await item.getByLabel('Encoding of hint_encoding.xqf').inputValue(), 'gbk');
    assert.equal(await item.locator('[data-hint="encoding"]').count(), 0);
    const saved = await download(page, item.getByRole('button', { name: 'Download', exact: true }));
    assert.ok(saved.bytes.equals(native(files[1], 'GBK')));
    // The other file still follows the page's encoding.
    const other = await download(
      page,
      article(page, 'sample.xqf').getByRole('button', { name: 'Download', exact: true }),
    );
    assert.ok(other.bytes.equals(native(sample, 'BIG5')));
    await page.close();
  });

  test('Download all: good documents on top, those that stop early apart, unreadable ones left out', async () => {
    const page = await openPage();
    const good = ['v10_sample', 'v13_opening', 'hint_quote'];
    const names = [...good, 'judgement_cut_off', 'mask_unrecovered', 'empty'];
    await pick(page, names.map(corpusFile));
    const saved = await download(page, page.getByRole('button', { name: 'Download all' }));
    assert.equal(saved.name, 'pelorin-documents.zip');
    const zip = unzipSync(new Uint8Array(saved.bytes));
    // A file that is not XQF has no document to zip.
    assert.deepEqual(Object.keys(zip).sort(), [
      'NOTE.txt',
      'hint_quote.txt',
      'stops early/judgement_cut_off.txt',
      'v10_sample.txt',
      'v13_opening.txt',
    ]);
    for (const name of good) {
      assert.ok(Buffer.from(zip[`${name}.txt`]).equals(native(corpusFile(name), 'GBK')), name);
    }
    assert.ok(
      Buffer.from(zip['stops early/judgement_cut_off.txt']).equals(
        native(corpusFile('judgement_cut_off'), 'GBK'),
      ),
    );
    assert.equal(
      Buffer.from(zip['NOTE.txt']).toString('utf8'),
      'In the folder "stops early": the game stops early.\r\n' +
        'stops early/judgement_cut_off.txt: stops early at ply 8: the file ends inside the game\r\n' +
        '\r\n' +
        'Left out: the moves are unreadable.\r\n' +
        `mask_unrecovered.xqf: ${UNREADABLE}\r\n`,
    );
    // The page says which it did.
    assert.equal(
      await page.locator('#download-note').textContent(),
      'Downloaded 3 documents. 1 document whose game stops early is in the folder ' +
        '“stops early”, with a note (NOTE.txt). 1 document with unreadable moves was left out.',
    );
    await page.close();
  });

  test("files that are no game: the judgement's words, what to do, the program's text beneath", async () => {
    const page = await openPage();
    const choose = 'Choose a game file (.xqf) saved by a Chinese-chess editor.';
    const again = 'Export the game again from the editor it came from, as XQF 1.0 to 1.8.';
    const short = 'not an XQF game file: shorter than 496 bytes';
    const cases = [
      { name: 'empty', line: short, advice: choose },
      { name: 'judgement_text_35', line: short, advice: choose },
      { name: 'text_file', line: short, advice: choose },
      { name: 'one_byte', line: short, advice: choose },
      {
        name: 'bad_magic',
        line: 'not an XQF game file: it does not start with the XQF mark',
        advice: choose,
      },
      {
        name: 'version_19',
        line: 'not an XQF game file: version 1.9 is not one of 1.0 to 1.8',
        advice: again,
      },
      {
        name: 'version_9',
        line: 'not an XQF game file: version 0.9 is not one of 1.0 to 1.8',
        advice: again,
      },
    ];
    await pick(
      page,
      cases.map(({ name }) => corpusFile(name)),
    );
    for (const { name, line, advice } of cases) {
      const expected = native(corpusFile(name), 'GBK');
      const item = article(page, `${name}.xqf`);
      const alert = item.getByRole('alert');
      assert.equal(await alert.locator('.error-words').textContent(), line, name);
      const said = (await alert.locator('.advice').textContent()) ?? '';
      assert.ok(said.startsWith(advice), `${name}: ${said}`);
      // The program's own text stays, beneath, exactly as it wrote it.
      assert.equal(
        await alert.locator('.program-text code').textContent(),
        (await browserDecode(page, expected, 'gbk')).trimEnd(),
        name,
      );
      assert.equal(await item.locator('.badge').textContent(), 'could not be converted', name);
      assert.equal(await item.getByRole('button', { name: 'Download', exact: true }).count(), 0);
      // The encoding changes nothing for such a file: it is not offered.
      assert.equal(await item.getByLabel(`Encoding of ${name}.xqf`).count(), 0);
    }
    assert.equal(await page.getByText(/too short/).count(), 0);
    assert.equal(await page.locator('#status').textContent(), '7 files could not be converted.');
    await page.close();
  });

  test('the status line counts converted, converted with a problem, and failed files', async () => {
    const page = await openPage();
    await pick(page, ['empty', 'text_file'].map(corpusFile));
    const status = page.locator('#status');
    assert.equal(await status.textContent(), '2 files could not be converted.');
    await pick(page, [sample, corpusFile('judgement_cut_off')]);
    await settle(page, 4);
    assert.equal(
      await status.textContent(),
      '4 files: 1 converted, 1 converted with a problem, 2 could not be converted.',
    );
    await page.close();
  });

  test('files with a problem come first, the newest first, and a filter shows only them', async () => {
    const page = await openPage();
    await pick(page, [sample]);
    await pick(page, ['v13_opening', 'judgement_cut_off', 'empty'].map(corpusFile));
    await settle(page, 4);
    const listed = () => page.locator('article.file:visible h2').allTextContents();
    assert.deepEqual(await listed(), [
      'empty.xqf',
      'judgement_cut_off.xqf',
      'v13_opening.xqf',
      'sample.xqf',
    ]);
    const filter = page.getByLabel('Only files with a problem (2)');
    await filter.check();
    assert.deepEqual(await listed(), ['empty.xqf', 'judgement_cut_off.xqf']);
    await filter.uncheck();
    assert.equal((await listed()).length, 4);
    await page.close();
  });

  test('each hint on its crafted file, none on the sample', async () => {
    const page = await openPage();
    /** @type {[string, string, RegExp, string[]?][]} */
    const cases = [
      ['hint_lone_lead', 'lone-lead', /comment1: ends in a lone lead byte/, ['undecodable']],
      ['hint_undecodable', 'undecodable', /title: holds bytes that GBK cannot decode/],
      ['hint_quote', 'quote', /title: holds an apostrophe or a double quote/],
      ['hint_tag_text', 'tag-text', /comment1: holds text that looks like a tag/],
      ['hint_control', 'control', /title: holds control bytes/],
      ['hint_long_line', 'long-line', /1000 plies/],
    ];
    await pick(page, [sample, ...cases.map(([name]) => corpusFile(String(name)))]);
    assert.equal(await article(page, 'sample.xqf').locator('[data-hint]').count(), 0);
    for (const [name, kind, message, alsoKinds = []] of cases) {
      const item = article(page, `${name}.xqf`);
      const hints = await item
        .locator('[data-hint]')
        .evaluateAll((nodes) => nodes.map((n) => /** @type {HTMLElement} */ (n).dataset.hint));
      assert.deepEqual(hints, [kind, ...alsoKinds], name);
      assert.match((await item.locator(`[data-hint="${kind}"]`).textContent()) ?? '', message);
      // A hint never changes the document.
      const saved = await download(
        page,
        item.getByRole('button', { name: 'Download', exact: true }),
      );
      assert.ok(saved.bytes.equals(native(corpusFile(name), 'GBK')), name);
    }
    await page.close();
  });

  test('board: stepping the main line and opening a variation', async () => {
    const page = await openPage();
    await pick(page, [sample]);
    const item = article(page, 'sample.xqf');
    const board = item.getByRole('group', { name: 'Board of sample.xqf' });
    /** @param {string} square */
    const pieceAt = (square) =>
      board.locator(`[data-square="${square}"]`).getAttribute('data-piece');
    /** @param {string} name */
    const button = (name) => board.getByRole('button', { name, exact: true });
    assert.equal(await board.locator('[data-square]').count(), 32);
    assert.equal(await pieceAt('77'), 'C');
    assert.equal(await item.locator('.board-comment').textContent(), '中炮');
    await button('Next').click();
    assert.equal(await pieceAt('47'), 'C');
    assert.equal(await board.locator('[data-square="77"]').count(), 0);
    await button('Last').click();
    // 7747 7062 7967 8070: the black rook stands on 70, the red horse on 67.
    assert.equal(await pieceAt('70'), 'r');
    assert.equal(await pieceAt('67'), 'N');
    assert.equal(await pieceAt('62'), 'n');
    await button('Previous').click();
    assert.equal(await pieceAt('80'), 'r');
    await button('First').click();
    assert.equal(await pieceAt('77'), 'C');
    // The arrow keys step too.
    await board.focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.equal(await pieceAt('62'), 'n');
    assert.equal(await item.locator('.board-comment').textContent(), '屏风马\n常见');
    await page.keyboard.press('ArrowLeft');
    // After the first move: the main line's reply and the variation.
    const options = board.getByRole('list', { name: 'Moves here' }).getByRole('button');
    assert.deepEqual(await options.allTextContents(), [
      'main line: 马８进７',
      'variation 1: 炮８平５',
    ]);
    await options.nth(1).click();
    assert.equal(await pieceAt('42'), 'c');
    assert.equal(await board.locator('[data-square="72"]').count(), 0);
    assert.equal(await item.locator('.board-comment').textContent(), '顺炮');
    await button('Next').click();
    assert.equal(await pieceAt('67'), 'N');
    assert.equal(await button('Next').isDisabled(), true);
    await page.close();
  });

  test('texts that decode in the chosen encoding but read as the other get a hint', async () => {
    const page = await openPage();
    const big5 = big5Sample();
    const gbk = gbkSample();
    const title = encode('中炮對屏風馬', 'big5');
    assert.ok(title && native(big5, 'BIG5').includes(Buffer.from(title)), 'the Big5 title');
    await pick(page, [gbk, big5]);
    /** @type {[string, string, 'GBK' | 'BIG5', 'GBK' | 'BIG5'][]} */
    const cases = [
      // GBK texts under BIG5: valid Big5, but meaningless.
      ['gbk_sample.xqf', gbk, 'BIG5', 'GBK'],
      // Big5 texts under GBK: valid GBK, but meaningless.
      ['big5_sample.xqf', big5, 'GBK', 'BIG5'],
    ];
    for (const [name, file, chosen, right] of cases) {
      const item = article(page, name);
      await item.getByLabel(`Encoding of ${name}`).selectOption({ label: chosen });
      await settle(page, 2);
      const hint = item.locator('[data-hint="encoding"]');
      assert.match((await hint.textContent()) ?? '', new RegExp(`read as ${right}`), name);
      await hint.getByRole('button', { name: `Use ${right}` }).click();
      await settle(page, 2);
      assert.equal(await item.locator('[data-hint="encoding"]').count(), 0, name);
      const saved = await download(
        page,
        item.getByRole('button', { name: 'Download', exact: true }),
      );
      assert.ok(saved.bytes.equals(native(file, right)), name);
    }
    await page.close();
  });

  test('the board and the move names in the script of the encoding', async () => {
    const page = await openPage();
    /** @type {[string, 'GBK' | 'BIG5', string, string, string[], string][]} */
    const cases = [
      [sample, 'GBK', '车', '炮', ['main line: 马８进７', 'variation 1: 炮８平５'], '汉 界'],
      [big5Sample(), 'BIG5', '俥', '砲', ['main line: 馬８進７', 'variation 1: 砲８平５'], '漢 界'],
    ];
    for (const [file, word, redRook, blackCannon, options, river] of cases) {
      await page.getByLabel('Encoding', { exact: true }).selectOption({ label: word });
      const clear = page.getByRole('button', { name: 'Clear' });
      if (await clear.isVisible()) await clear.click();
      await pick(page, [file]);
      const name = path.basename(file);
      const board = article(page, name).getByRole('group', { name: `Board of ${name}` });
      assert.equal(await board.locator('[data-square="89"] text').textContent(), redRook, word);
      assert.equal(await board.locator('[data-square="12"] text').textContent(), blackCannon, word);
      assert.equal(await board.locator('.river').nth(1).textContent(), river, word);
      await board.getByRole('button', { name: 'Next', exact: true }).click();
      const list = board.getByRole('list', { name: 'Moves here' }).getByRole('button');
      assert.deepEqual(await list.allTextContents(), options, word);
    }
    await page.close();
  });

  // How the core read the moves, per file: each case a file, the note on
  // its mask (null: none) and its judgement where it has a problem. The
  // games masked with another text come from the web corpus
  // (testing/make_web_corpus.cpp): one the core learns the mask of, in
  // each encoding, and one too short to learn it from.
  const RECOVERED = 'moves read with a mask recovered from this file';
  /** @type {{ file: () => string, note: string | null, judgement: string | null }[]} */
  const MASK_CASES = [
    { file: () => sample, note: null, judgement: null },
    { file: () => corpusFile('v13_opening'), note: null, judgement: null },
    { file: () => corpusFile('v12_game0'), note: null, judgement: null },
    { file: () => corpusFile('mask_recovered'), note: RECOVERED, judgement: null },
    { file: () => corpusFile('mask_recovered_big5'), note: RECOVERED, judgement: null },
    { file: () => corpusFile('mask_unrecovered'), note: null, judgement: UNREADABLE },
  ];

  test('how the moves were unmasked is noted per file', async () => {
    const page = await openPage();
    const files = MASK_CASES.map((c) => c.file());
    // One at a time: files given together would teach each other.
    for (const [i, file] of files.entries()) {
      await pick(page, [file]);
      await settle(page, i + 1);
    }
    for (const [i, { note, judgement }] of MASK_CASES.entries()) {
      const item = article(page, path.basename(files[i]));
      const shown = item.locator('[data-mask]');
      if (note === null) {
        assert.equal(await shown.count(), 0, files[i]);
      } else {
        assert.equal(await shown.textContent(), note, files[i]);
      }
      const line = item.locator('.judgement-line');
      if (judgement === null) assert.equal(await line.count(), 0, files[i]);
      else assert.equal(await line.textContent(), judgement, files[i]);
    }
    await page.close();
  });

  test('unreadable moves: the judgement in plain words, what to do, and no board', async () => {
    const page = await openPage();
    await pick(page, [corpusFile('mask_unrecovered')]);
    const item = article(page, 'mask_unrecovered.xqf');
    assert.equal(await item.locator('.badge').textContent(), 'converted with a problem');
    assert.equal(await item.locator('.judgement-line').textContent(), UNREADABLE);
    assert.equal(
      await item.locator('.judgement .advice').textContent(),
      'The header texts are right, the moves are not: the board shows none of them.',
    );
    assert.equal(await item.locator('.board-box').count(), 0);
    assert.equal(await page.getByText(/standard mask/).count(), 0);
    assert.equal(await page.locator('#status').textContent(), '1 file converted with a problem.');
    await page.close();
  });

  test('the board stops at the first move that is not legal, and names it', async () => {
    const page = await openPage();
    const file = corpusFile('judgement_damaged_v10');
    await pick(page, [file]);
    const item = article(page, 'judgement_damaged_v10.xqf');
    assert.equal(
      await item.locator('.judgement-line').textContent(),
      'stops early at ply 47: move 47 is not legal in its position; ' +
        'the file may be damaged from there',
    );
    assert.match(
      (await item.locator('.judgement .advice').textContent()) ?? '',
      /^The board plays the 46 plies before it\. /,
    );
    // The move as the document writes it: the 47th of the main line.
    const movelist = /\[DhtmlXQ_movelist\](.*?)\[/.exec(native(file, 'GBK').toString('latin1'));
    const move = (movelist?.[1] ?? '').slice(46 * 4, 47 * 4);
    assert.equal(move.length, 4);
    const board = item.getByRole('group', { name: 'Board of judgement_damaged_v10.xqf' });
    const status = board.locator('.board-status');
    assert.equal(await status.textContent(), 'Start, 46 plies');
    await board.getByRole('button', { name: 'Last', exact: true }).click();
    assert.equal(await status.textContent(), 'Ply 46 of 46');
    assert.equal(await board.getByRole('button', { name: 'Next', exact: true }).isDisabled(), true);
    // Nothing is offered after it: no move by its raw squares.
    assert.equal(await board.getByRole('list', { name: 'Moves here' }).count(), 0);
    assert.equal(
      await board.getByRole('note').textContent(),
      `The main line stops early at ply 47: move 47, ${move.slice(0, 2)}-${move.slice(2)}, ` +
        'is not legal in its position; the file may be damaged from there.',
    );
    assert.equal(await page.locator('#status').textContent(), '1 file converted with a problem.');
    await page.close();
  });

  test('a cut-off file says where it stops and what to do', async () => {
    const page = await openPage();
    await pick(page, [corpusFile('judgement_cut_off')]);
    const item = article(page, 'judgement_cut_off.xqf');
    assert.equal(
      await item.locator('.judgement-line').textContent(),
      'stops early at ply 8: the file ends inside the game',
    );
    assert.match(
      (await item.locator('.judgement .advice').textContent()) ?? '',
      /find a whole copy and convert that/,
    );
    const board = item.getByRole('group', { name: 'Board of judgement_cut_off.xqf' });
    assert.equal(await board.locator('.board-status').textContent(), 'Start, 8 plies');
    // All eight are legal: the board has nothing to say of them.
    assert.equal(await board.locator('.board-stop').isHidden(), true);
    await page.close();
  });

  test('files given together learn from each other, and Clear forgets', async () => {
    const page = await openPage();
    const learner = corpusFile('judgement_learner');
    // The short game first: alone, its moves are unreadable; the long one
    // teaches the mask's text, and the short one is converted again.
    await pick(page, [learner, corpusFile('judgement_teacher')]);
    await page.waitForFunction(() =>
      document.querySelector('article[aria-label="judgement_learner.xqf"] [data-mask]'),
    );
    await settle(page, 2);
    const item = article(page, 'judgement_learner.xqf');
    assert.equal(
      await item.locator('[data-mask]').textContent(),
      'moves read with a mask learned from the other files',
    );
    assert.equal(await item.locator('.judgement-line').count(), 0);
    assert.equal(
      await article(page, 'judgement_teacher.xqf').locator('[data-mask]').textContent(),
      RECOVERED,
    );
    assert.equal(await page.locator('#status').textContent(), '2 files converted.');
    const saved = await download(page, item.getByRole('button', { name: 'Download', exact: true }));
    assert.ok(!saved.bytes.equals(native(learner, 'GBK')), 'read better than alone');
    // Cleared, the list forgets what the long game taught.
    await page.getByRole('button', { name: 'Clear' }).click();
    await pick(page, [learner]);
    assert.equal(
      await article(page, 'judgement_learner.xqf').locator('.judgement-line').textContent(),
      UNREADABLE,
    );
    await page.close();
  });

  test('at 390 px the controls keep one line and the document breaks no tag', async () => {
    const page = await openPage();
    await page.setViewportSize({ width: 390, height: 844 });
    await pick(page, [sample, corpusFile('mask_unrecovered')]);
    for (const name of ['sample.xqf', 'mask_unrecovered.xqf']) {
      const item = article(page, name);
      await item.locator('.document summary').click();
      /** @param {import('playwright-core').Locator} control */
      const top = async (control) => (await control.boundingBox())?.y;
      const line = await top(item.getByRole('button', { name: 'Copy', exact: true }));
      assert.equal(await top(item.getByRole('button', { name: 'Download', exact: true })), line);
      const pre = item.locator('pre');
      const broken = await pre.evaluate((node) =>
        Array.from(node.querySelectorAll('.tag'))
          .filter((tag) => tag.getClientRects().length > 1)
          .map((tag) => tag.textContent),
      );
      assert.deepEqual(broken, [], name);
      assert.equal(await pre.evaluate((node) => node.scrollWidth <= node.clientWidth), true);
    }
    await page.close();
  });

  test('a file given before the core has started is converted once it has', async () => {
    const context = await launch();
    const page = await context.newPage();
    // The worker's messages reach the page only once the test lets them.
    await page.addInitScript(() => {
      /** @type {(() => void)[]} */
      const held = [];
      let holding = true;
      window.releaseWorker = () => {
        holding = false;
        for (const deliver of held.splice(0)) deliver();
      };
      window.Worker = class extends window.Worker {
        /** @param {(event: MessageEvent) => void} handler */
        set onmessage(handler) {
          super.onmessage = (event) => {
            if (holding) held.push(() => handler(event));
            else handler(event);
          };
        }
      };
    });
    await page.goto(pageUrl, { waitUntil: 'commit' });
    await page.getByLabel('XQF files', { exact: true }).setInputFiles([sample]);
    const item = article(page, 'sample.xqf');
    await item.getByText('Waiting for the converter to start…').waitFor();
    assert.equal(await page.evaluate(() => document.body.dataset.ready), 'false');
    await page.evaluate(() => window.releaseWorker());
    await settle(page, 1);
    const saved = await download(page, item.getByRole('button', { name: 'Download', exact: true }));
    assert.ok(saved.bytes.equals(native(sample, 'GBK')));
    await page.close();
  });

  test('a file converts again in another encoding after it has gone from the disk', async () => {
    const page = await openPage();
    const copy = path.join(args.work, 'gone.xqf');
    fs.copyFileSync(sample, copy);
    await pick(page, [copy]);
    const item = article(page, 'gone.xqf');
    // Converted: the page holds the bytes that the worker read.
    fs.rmSync(copy);
    await item.getByLabel('Encoding of gone.xqf').selectOption({ label: 'BIG5' });
    await settle(page, 1);
    const saved = await download(page, item.getByRole('button', { name: 'Download', exact: true }));
    assert.ok(saved.bytes.equals(native(sample, 'BIG5')));
    await page.close();
  });

  test('a large document is shown cut and downloaded whole', async () => {
    const page = await openPage();
    const file = corpusFile('large');
    await pick(page, [file]);
    const item = article(page, 'large.xqf');
    assert.match(
      (await item.locator('.document .note').textContent()) ?? '',
      /Copy and Download take the whole document/,
    );
    const saved = await download(page, item.getByRole('button', { name: 'Download', exact: true }));
    assert.ok(saved.bytes.equals(native(file, 'GBK')));
    await page.close();
  });

  test('a picked folder gives its .xqf files', async () => {
    const page = await openPage();
    const folder = path.join(args.work, 'picked', 'club');
    fs.mkdirSync(path.join(folder, 'round 2'), { recursive: true });
    fs.copyFileSync(corpusFile('v14_sample'), path.join(folder, 'a.xqf'));
    fs.copyFileSync(corpusFile('v16_opening'), path.join(folder, 'round 2', 'b.XQF'));
    fs.writeFileSync(path.join(folder, 'notes.txt'), 'not a game');
    await page.getByLabel('XQF folder', { exact: true }).setInputFiles(folder);
    await settle(page, 2);
    const listed = await page.locator('article.file h2').allTextContents();
    assert.deepEqual(listed.sort(), ['club/a.xqf', 'club/round 2/b.XQF']);
    const saved = await download(
      page,
      article(page, 'b.XQF').getByRole('button', { name: 'Download', exact: true }),
    );
    assert.equal(saved.name, 'b.txt');
    assert.ok(saved.bytes.equals(native(corpusFile('v16_opening'), 'GBK')));
    await page.close();
  });

  test('a dropped folder gives its .xqf files', async () => {
    const page = await openPage();
    // A drop of a folder, as the browser delivers it: entries to read.
    const names = ['v11_sample.xqf', 'v12_opening.xqf'];
    const contents = names.map((n) => Array.from(fs.readFileSync(path.join(corpus, n))));
    await page.evaluate(
      ({ fileNames, bytes }) => {
        const files = fileNames.map((n, i) => new File([new Uint8Array(bytes[i])], n));
        files.push(new File(['not a game'], 'notes.txt'));
        /** @param {File} f */
        const fileEntry = (f) => ({
          isFile: true,
          name: f.name,
          file: (/** @type {(file: File) => void} */ ok) => ok(f),
        });
        const folder = {
          isFile: false,
          name: 'games',
          createReader() {
            let given = false;
            return {
              /** @param {(batch: object[]) => void} ok */
              readEntries(ok) {
                const batch = given ? [] : files.map(fileEntry);
                given = true;
                setTimeout(() => ok(batch));
              },
            };
          },
        };
        const event = new Event('drop', { bubbles: true, cancelable: true });
        Object.defineProperty(event, 'dataTransfer', {
          value: { items: [{ webkitGetAsEntry: () => folder }], files: [] },
        });
        document.dispatchEvent(event);
      },
      { fileNames: names, bytes: contents },
    );
    await settle(page, 2);
    const listed = await page.locator('article.file h2').allTextContents();
    assert.deepEqual(listed, ['games/v11_sample.xqf', 'games/v12_opening.xqf']);
    await page.close();
  });
});
