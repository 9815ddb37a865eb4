// The WebAssembly core against the native program: every file of testdata,
// of the fuzz corpus, of the generated and damaged corpus and a few large
// games is converted under GBK and BIG5 by both; the documents must agree
// byte for byte, and the program must exit with 0 where the core reports
// success. The conversions go through the page's bridge to the core, and
// the page's reader of documents then reads each one.
//   node compare.mjs --core pelorin_core.js --native DIR --testdata DIR --work DIR
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { test } from 'node:test';

import { Core } from '../src/core.js';
import { isDocument, Navigator, read, readGame } from '../src/document.js';
import { startPosition } from '../src/position.js';
import { firstMover, legalPlies } from '../src/rules.js';

/** @type {Record<string, string>} */
const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) {
  args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}
for (const name of ['core', 'native', 'testdata', 'work']) {
  if (!args[name]) throw new Error(`--${name} missing`);
}
/** @param {string} name */
const exe = (name) => path.join(args.native, name);

/**
 * @param {string} command
 * @param {string[]} commandArgs
 */
function run(command, commandArgs) {
  const result = spawnSync(command, commandArgs, { maxBuffer: 1 << 30 });
  if (result.error) throw result.error;
  return result;
}

function makeCorpora() {
  fs.rmSync(args.work, { recursive: true, force: true });
  const dirs = {
    generated: path.join(args.work, 'generated'),
    fuzz: path.join(args.work, 'fuzz'),
    large: path.join(args.work, 'large'),
  };
  for (const dir of Object.values(dirs)) fs.mkdirSync(dir, { recursive: true });
  for (const [tool, dir] of [
    ['make_web_corpus', dirs.generated],
    ['make_fuzz_corpus', dirs.fuzz],
  ]) {
    const made = run(exe(tool), [dir]);
    if (made.status !== 0) throw new Error(`${tool} failed: ${made.stderr}`);
  }
  // Documents of several MiB: they cross the core's 1 MiB chunks.
  /** @type {[string, number, number, number][]} */
  const large = [
    ['comments-v10', 10, 30, 0],
    ['variations-v18', 18, 10, 30],
    ['moves-v13', 13, 0, 0],
  ];
  for (const [name, version, comments, variations] of large) {
    const made = run(exe('make_large_game'), [
      '--size',
      '2M',
      '--version',
      String(version),
      '--comments',
      String(comments),
      '--variations',
      String(variations),
      path.join(dirs.large, `${name}.xqf`),
    ]);
    if (made.status !== 0) throw new Error(`make_large_game: ${made.stderr}`);
  }
  return dirs;
}

/**
 * Every case: a name and the bytes of the file.
 * @param {{ generated: string, fuzz: string, large: string }} dirs
 */
function cases(dirs) {
  /** @type {{ name: string, file: string, bytes: Buffer }[]} */
  const list = [];
  /** @param {string} label @param {string} file @param {Buffer} bytes */
  const add = (label, file, bytes) =>
    list.push({ name: `${label}/${path.basename(file)}`, file, bytes });
  /** @param {string} dir @param {(name: string) => boolean} [filter] */
  const filesOf = (dir, filter = () => true) =>
    fs
      .readdirSync(dir)
      .filter(filter)
      .sort()
      .map((f) => path.join(dir, f));
  for (const f of filesOf(args.testdata, (f) => f.endsWith('.xqf')))
    add('testdata', f, fs.readFileSync(f));
  for (const f of filesOf(dirs.generated)) add('generated', f, fs.readFileSync(f));
  for (const f of filesOf(dirs.large)) add('large', f, fs.readFileSync(f));
  // A fuzz input is a code-page byte and the file: both the whole input and
  // the file behind it are converted.
  for (const f of filesOf(dirs.fuzz)) {
    const whole = fs.readFileSync(f);
    add('fuzz', f, whole);
    const rest = whole.subarray(1);
    const restFile = `${f}.xqf`;
    fs.writeFileSync(restFile, rest);
    add('fuzz-file', restFile, rest);
  }
  return list;
}

const require = createRequire(import.meta.url);
// The module's WebAssembly is handed over as the page's worker hands it.
const core = await Core.start(require(path.resolve(args.core)), {
  wasmBinary: fs.readFileSync(args.core.replace(/\.js$/, '.wasm')),
});

// The page's reader must take every document the core writes, damaged
// games' included: its texts, hints, branches and the moves at each ply of
// every line.
/**
 * @param {Uint8Array} output
 * @param {'gbk' | 'big5'} encoding
 */
function readInPage(output, encoding) {
  if (!isDocument(output)) return;
  read(output, encoding);
  const game = readGame(output, encoding);
  const navigator = new Navigator(game.branches);
  for (const branch of game.branches.list.slice(0, 50)) {
    const line = navigator.line(branch.id);
    navigator.variationNumber(branch.id);
    for (let ply = 0; ply <= Math.min(line.length, 200); ply++) {
      navigator.options(branch.id, ply);
      game.comment(`${navigator.owner(branch.id, ply)}_${ply}`);
    }
  }
}
/**
 * Where the page's board finds the game's first move that is not legal, in
 * the order of the document's lines (the file's order): the ply, or null
 * when every line is legal.
 * @param {Uint8Array} output
 * @returns {number | null}
 */
function pageStop(output) {
  const game = readGame(output, 'gbk');
  const navigator = new Navigator(game.branches);
  const first = firstMover(startPosition(game.binit), navigator.line(0)[0]?.move);
  for (const branch of game.branches.list) {
    const line = navigator.line(branch.id);
    const legal = legalPlies(game.binit, line, first);
    if (legal < line.length) return legal + 1;
  }
  return null;
}

/**
 * @param {Uint8Array} bytes
 * @param {936 | 950} codePage
 */
function convertInCore(bytes, codePage) {
  let chunkCount = 0;
  const onChunk = core.module.onChunk;
  core.module.onChunk = (view) => {
    chunkCount++;
    onChunk(view);
  };
  // The program converts each file alone: nothing learned from the files
  // before it may read it.
  core.resetPool();
  const result = core.convert(bytes, codePage);
  core.module.onChunk = onChunk;
  return { ...result, output: Buffer.from(result.output), chunkCount };
}

/** @type {['GBK' | 'BIG5', 936 | 950][]} */
const codePages = [
  ['GBK', 936],
  ['BIG5', 950],
];

test('the core in WebAssembly writes what the program writes, and the page reads it', () => {
  const dirs = makeCorpora();
  for (const dir of Object.values(dirs)) assert.notEqual(fs.readdirSync(dir).length, 0, dir);
  /** @type {string[]} */
  const failures = [];
  let compared = 0;
  let multiChunk = 0;
  let stopsAgreed = 0;
  for (const c of cases(dirs)) {
    for (const [word, codePage] of codePages) {
      const native = run(exe('Pelorin'), [word, c.file]);
      const web = convertInCore(c.bytes, codePage);
      compared++;
      if (web.chunkCount > 1) multiChunk++;
      const problems = [];
      if (native.status !== 0) problems.push(`native exit code ${native.status}`);
      if (web.status !== 0) problems.push(`core status ${web.status}`);
      const { judgement } = web;
      if (![0, 1, 2, 3].includes(judgement.reading)) {
        problems.push(`mask reading ${judgement.reading}`);
      }
      if (judgement.converted !== isDocument(web.output)) {
        problems.push(`converted ${judgement.converted} but the output is not so`);
      }
      // The board stops where the core's judgement says the game stops: at
      // the first move that is not legal, or nowhere when there is none.
      if (judgement.converted && judgement.stop !== 3) {
        const stop = pageStop(web.output);
        const expected = judgement.stop === 1 ? judgement.stopPly : null;
        if (stop !== expected) {
          problems.push(`the board stops at ${stop}, the core's judgement at ${expected}`);
        } else if (stop !== null) {
          stopsAgreed++;
        }
      }
      if (!native.stdout.equals(web.output)) {
        let at = 0;
        while (at < web.output.length && native.stdout[at] === web.output[at]) at++;
        problems.push(
          `documents differ at byte ${at} (native ${native.stdout.length} bytes, ` +
            `core ${web.output.length} bytes)`,
        );
      }
      try {
        readInPage(web.output, codePage === 936 ? 'gbk' : 'big5');
      } catch (error) {
        problems.push(`the page's reader failed: ${error instanceof Error ? error.stack : error}`);
      }
      if (problems.length > 0) failures.push(`${c.name} ${word}: ${problems.join('; ')}`);
    }
  }
  console.log(
    `# ${compared} conversions compared, ${multiChunk} of them in several chunks; ` +
      `the board stopped where the core did at ${stopsAgreed} illegal moves`,
  );
  assert.ok(stopsAgreed > 0, 'games that stop at an illegal move');
  assert.ok(multiChunk > 0, 'documents of several chunks');
  assert.deepEqual(failures, []);
});

test("files converted by one core learn from each other, until the pool's reset", () => {
  const dir = path.join(args.work, 'generated');
  /** @param {string} name */
  const convert = (name) => core.convert(fs.readFileSync(path.join(dir, `${name}.xqf`)), 936);
  core.resetPool();
  const cases = [
    { name: 'judgement_learner', reading: 2, grows: false },
    { name: 'judgement_teacher', reading: 1, grows: true },
    { name: 'judgement_learner', reading: 3, grows: false },
  ];
  let generation = core.convert(new Uint8Array(0), 936).generation;
  for (const { name, reading, grows } of cases) {
    const result = convert(name);
    assert.equal(result.judgement.reading, reading, name);
    assert.equal(result.generation > generation, grows, name);
    generation = result.generation;
  }
  core.resetPool();
  assert.equal(convert('judgement_learner').judgement.reading, 2);
});

test('the pool says which files it would read otherwise; those it would not read alike', () => {
  const dir = path.join(args.work, 'generated');
  /**
   * @param {string} name
   * @param {number} key
   */
  const convert = (name, key) => {
    const result = core.convert(fs.readFileSync(path.join(dir, `${name}.xqf`)), 936);
    core.keep(key);
    return result;
  };
  core.resetPool();
  assert.equal(core.readsOtherwise(1), true, 'a file never kept');
  assert.equal(convert('judgement_learner', 1).judgement.reading, 2);
  assert.equal(core.readsOtherwise(1), false, 'the pool has not changed');
  convert('judgement_teacher', 2);
  assert.equal(core.readsOtherwise(1), true, 'the pool learned what reads it');
  assert.equal(convert('judgement_learner', 1).judgement.reading, 3);
  core.resetPool();
  assert.equal(core.readsOtherwise(1), true, 'forgotten with the pool');

  // Every file of the generated corpus, in GBK and Big5, by one pool; then
  // each file that it would not read otherwise is read again, and must give
  // the same bytes and judgement.
  const files = fs
    .readdirSync(dir)
    .sort()
    .map((f) => path.join(dir, f));
  /** @type {{ file: string, codePage: 936 | 950, key: number, output: Uint8Array, judgement: object }[]} */
  const read = [];
  for (const codePage of /** @type {(936 | 950)[]} */ ([936, 950])) {
    for (const file of files) {
      const key = read.length + 1;
      const result = core.convert(fs.readFileSync(file), codePage);
      core.keep(key);
      read.push({ file, codePage, key, output: result.output, judgement: result.judgement });
    }
  }
  let alike = 0;
  let otherwise = 0;
  for (const r of read) {
    if (core.readsOtherwise(r.key)) {
      otherwise++;
      continue;
    }
    alike++;
    const again = core.convert(fs.readFileSync(r.file), r.codePage);
    assert.deepEqual(again.judgement, r.judgement, r.file);
    assert.ok(Buffer.from(again.output).equals(Buffer.from(r.output)), r.file);
  }
  console.log(`# ${alike} files the pool reads alike, read again alike; ${otherwise} otherwise`);
  assert.ok(alike > 0 && otherwise > 0);
  core.resetPool();
});
