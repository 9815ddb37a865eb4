// The declared types of the page: the document model that src/document.js
// reads, the messages between the page and the worker, and the bridge to
// the core built by Emscripten (app/web_entry.cpp).

/** The two encodings of the games' texts, by the names TextDecoder takes. */
export type Encoding = 'gbk' | 'big5';

/** The code pages that the core takes for them. */
export type CodePage = 936 | 950;

/** The script of the board and the move names: the file's encoding decides. */
export type Script = 'simplified' | 'traditional';

// ---- The document ----

/** A tag of a document: its name and its value's byte range. */
export interface Tag {
  name: string;
  start: number;
  end: number;
}

export type HintKind =
  'encoding' | 'lone-lead' | 'undecodable' | 'quote' | 'tag-text' | 'control' | 'long-line';

/** Something that forums or viewers choke on; it never changes the document. */
export interface Hint {
  kind: HintKind;
  message: string;
  /** The tags that have it, where it is about tags. */
  tags?: string[];
  /** For an encoding hint: the encoding that the texts seem to be in. */
  other?: Encoding;
}

/** A document's header texts, decoded, and its hints. */
export interface Summary {
  title: string;
  event: string;
  date: string;
  place: string;
  red: string;
  black: string;
  result: string;
  remark: string;
  author: string;
  longestLine: number;
  hints: Hint[];
}

/** A move as the document writes it: two squares of two digits each. */
export interface Move {
  from: string;
  to: string;
}

/**
 * A line of play: branch 0 is the main line (movelist); any other leaves
 * the line of branch `parent` before its ply `firstPly` (move_P_F_B).
 */
export interface Branch {
  id: number;
  parent: number;
  firstPly: number;
  /** The tag's text, four digits a move. */
  text: string;
  length: number;
}

export interface Branches {
  /** Every branch reachable from the main line, in document order. */
  list: Branch[];
  byId: Map<number, Branch>;
}

/** A ply of a full line: its move, the branch that plays it, its number. */
export interface LineEntry {
  move: Move;
  branch: number;
  ply: number;
}

/** A move that may follow a position. */
export interface MoveOption {
  /** The line to follow after the move. */
  branch: number;
  /** The branch whose move it is. */
  owner: number;
  move: Move;
}

/** A document's game, for the board. */
export interface Game {
  binit: string;
  branches: Branches;
  /** The comment of a ply: "0_<ply>" on the main line, "<branch>_<ply>" elsewhere. */
  comment(key: string): string | undefined;
}

// ---- The board's position ----

export type Side = 'red' | 'black';
/** Rook, horse, elephant, advisor, king, cannon, pawn. */
export type PieceKind = 'R' | 'N' | 'B' | 'A' | 'K' | 'C' | 'P';

export interface Piece {
  side: Side;
  kind: PieceKind;
}

/** Square "xy" (file 0..8 from the left, rank 0..9 from the top) to piece. */
export type Position = Map<string, Piece>;

// ---- Between the page and the worker ----

/** A file to convert: the worker reads it, or has a copy of its bytes. */
export interface ConvertJob {
  id: number;
  /** The file in the list: its conversions share one. */
  key: number;
  file: Blob | ArrayBuffer;
  codePage: CodePage;
  encoding: Encoding;
}

/**
 * Page to worker: the list was cleared; the jobs not yet converted are
 * dropped and the core forgets what it learned from the files.
 */
export interface ResetRequest {
  type: 'reset';
}

/** Page to worker: convert these files, in this order, after those before. */
export interface ConvertRequest {
  type: 'convert';
  jobs: ConvertJob[];
}

/**
 * Page to worker: which of these files (by key) would the pool, as it is
 * now, read otherwise than at their last conversion? Answered by a
 * StaleMessage of the same id.
 */
export interface StaleRequest {
  type: 'stale';
  id: number;
  keys: number[];
}

export type WorkerRequest = ConvertRequest | ResetRequest | StaleRequest;

/**
 * How the core read the moves of a conversion: 0 with the standard mask (or
 * the version has none), 1 with a mask recovered from the file, 2 unreadable
 * (the standard mask does not fit and none could be learned), 3 with a mask
 * learned from the other files of the list.
 */
export type MaskReading = 0 | 1 | 2 | 3;

/**
 * Where the game stops early: 0 it does not, 1 at a move not legal in its
 * position, 2 where the file ends inside the game, 3 at a damaged record.
 */
export type GameStop = 0 | 1 | 2 | 3;

/** The core's judgement of one file (xqf/judgement.h). */
export interface Judgement {
  /** A document was written. */
  converted: boolean;
  reading: MaskReading;
  stop: GameStop;
  /** The ply of the stop, 1 for the first move. */
  stopPly: number;
  /** The record (node; the root is 0) where reading went wrong. */
  stopNode: number;
  /** Plies read on the main line. */
  plies: number;
}

/** What a file's conversion means to the list. */
export type OutcomeKind = 'converted' | 'problem' | 'failed';

export interface Outcome {
  kind: OutcomeKind;
  /** The judgement in the words that every surface uses. */
  line: string;
  /** What to do about it, in plain words; empty when the line says it. */
  advice: string;
  /** How the moves were unmasked, where it is worth a note. */
  maskNote: string | null;
}

export interface ReadyMessage {
  type: 'ready';
  /** The time from the worker's start to the core's readiness. */
  readyMs: number;
}

export interface ProgressMessage {
  type: 'progress';
  id: number;
  /** Bytes of the document written so far: 0 as a large file begins converting. */
  written: number;
}

/** One conversion's result. */
export interface ResultMessage {
  id: number;
  /** 0 when every byte of the output went out. */
  status: number;
  /** The document, or the program's message: the exact bytes. */
  output: ArrayBuffer;
  /** The document's texts and hints; null when the output is no document. */
  summary: Summary | null;
  /** The file could not be read: there is no output. */
  unreadable: boolean;
  /** The page's own code failed on this file: there is no output. */
  error: string | null;
  /** The file's bytes as the worker read them, handed back for the page to keep. */
  input: ArrayBuffer | null;
  /** The core's judgement; null when there is no output. */
  judgement: Judgement | null;
  /** The core's pool generation after this conversion. */
  generation: number;
  convertMs: number;
}

export interface StartFailedMessage {
  type: 'failed';
  message: string;
}

/**
 * Worker to page: the results of the conversions done since the last such
 * message, in order; a list converting a thousand files gets them a few
 * dozen at a time.
 */
export interface ResultsMessage {
  type: 'results';
  results: ResultMessage[];
}

/**
 * Worker to page: of the keys of a StaleRequest, those that the pool would
 * now read otherwise (the others would read exactly as before), and the
 * pool's generation when it was asked.
 */
export interface StaleMessage {
  type: 'stale';
  id: number;
  keys: number[];
  generation: number;
}

export type WorkerMessage =
  ReadyMessage | ProgressMessage | ResultsMessage | StaleMessage | StartFailedMessage;

// ---- The core ----

/** The module that Emscripten builds from app/web_entry.cpp (pelorin_core.js). */
export interface CoreModule {
  HEAPU8: Uint8Array;
  /** Called with each chunk of the output; the view is valid during the call only. */
  onChunk: (view: Uint8Array) => void;
  _pelorin_alloc(bytes: number): number;
  _pelorin_free(at: number): void;
  _pelorin_convert(at: number, size: number, codePage: number): number;
  _pelorin_mask_reading(): number;
  // The judgement of the last conversion, and the pool of what the files of
  // the list taught the core.
  _pelorin_converted(): number;
  _pelorin_stop_kind(): number;
  _pelorin_stop_ply(): number;
  _pelorin_stop_node(): number;
  _pelorin_plies(): number;
  _pelorin_pool_reset(): void;
  _pelorin_pool_generation(): number;
  /** Keeps what the last conversion took from the pool, for the file `key`. */
  _pelorin_pool_keep(key: number): void;
  /** 1 when the pool now may read the file `key` otherwise than as kept, else 0. */
  _pelorin_pool_reads_otherwise(key: number): number;
}

/** What the page gives the module at its start. */
export interface CoreOptions {
  /** The module's WebAssembly, so that the module need not load it. */
  wasmBinary?: Uint8Array;
  /**
   * Instantiates the module's WebAssembly with its `imports` and hands the
   * instance to `receive`; returns {} as it does so asynchronously.
   */
  instantiateWasm?: (
    imports: WebAssembly.Imports,
    receive: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void,
  ) => object;
}

export type CoreFactory = (options?: CoreOptions) => Promise<CoreModule>;

/** One conversion by the core. */
export interface Conversion {
  status: number;
  output: Uint8Array;
  judgement: Judgement;
  /** The pool's generation after the conversion. */
  generation: number;
}

/** The worker as worker.js started it, on the page's window. */
export interface StartedWorker {
  worker: Worker;
  /** When it was created, on the page's clock. */
  createdAt: number;
  /** What the worker said before the page's script listened, in order. */
  heard: (MessageEvent | ErrorEvent)[];
}
