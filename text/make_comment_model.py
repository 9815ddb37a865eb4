#!/usr/bin/env python3
"""Builds the comment text model and the sample comments of the test games.

The model is counted from these sources, and from nothing else:

  /usr/lib/python3/dist-packages/jieba/dict.txt  (Debian package
      python3-jieba, MIT/Expat): about 349,000 words of modern Chinese with
      their frequencies in a large corpus; each word counts as often as its
      frequency says, the characters and the neighbours inside it;
  text/comment_words/chess_words.txt  words of game commentary (ours);
  text/comment_words/comments.txt     comments of our own: full-width
      punctuation, leading ideographic spaces, CR LF line ends, moves
      inside the sentences;
  text/comment_words/web.txt          comments as web pages and editors
      leave them (ours): HTML entities and tags, bracketed markers,
      addresses, dates, scores;
  text/comment_words/notation.txt     random games of pseudo-legal moves
      in Chinese notation, written by bench/make_notation from the rules of
      rules/board.h; this script sets them out as comments do (numbered,
      in lists, in sentences).

Each source is scaled to a fixed share of the characters counted (SHARES).
The traditional side is the same text converted by OpenCC's s2tw
configuration (Debian package opencc, Apache-2.0); in half the games the
red rook and horse are written 俥 and 傌 and the black cannon 砲 or 包, as
Big5 records often do.

The test games' sample comments (SAMPLE_COMMENTS below) are held out: they
are never counted, and the script stops if any 6 characters of one of them
stand in a text counted but the notation games. bench/comment_model_bench
measures on them.

The model, per encoding: the cost of every character (lead x trail grid,
-log2 of its share of the counted text, in 1/8 bit, at most the cost of half
an occurrence, which is also what a character the text never shows costs;
codes that are no character 0), the cost of the bytes below 0x80, and a
bonus for the PAIRS_PER_CODE_PAGE pairs of neighbours that gain most over
their characters alone, in hash buckets. text/comment_model.cpp reads it.

Writes, deterministically (the same packages and files give the same bytes):
  text/comment_model_table.inc   the tables that text/comment_model.cpp reads
  testing/comment_samples.inc    the sample comments in GBK and in Big5

Run from the repository root:
  apt-get install -y python3-jieba opencc
  python3 text/make_comment_model.py
"""

import collections
import math
import os
import random
import subprocess
import sys

WORD_LIST = "/usr/lib/python3/dist-packages/jieba/dict.txt"
WORD_LIST_PACKAGE = "python3-jieba"
CONVERTER = ["opencc", "-c", "s2tw"]
WORDS_DIR = os.path.join("text", "comment_words")

# The share of the counted characters that each source makes, and the
# number of characters counted in all (which sets what half an occurrence,
# the cost of a character never seen, costs: about 19.6 bits).
SHARES = {"words": 0.50, "chess": 0.08, "comments": 0.20, "notation": 0.16,
          "web": 0.06}
TOTAL = 400_000
NOTATION_SEED = 2026  # the layout of the notation games

# Scores are costs in 1/8 bit in the table; the program works in 1/16 bit.
COST_UNIT = 8
# Pair bonuses are stored in steps of half a bit, 1..15.
BONUS_STEP_BITS = 0.5
PAIR_WEIGHT = 0.9        # interpolation weight of the pair estimate
PAIR_DISCOUNT = 0.75     # absolute discount of a pair count
PAIR_MIN_COUNT = 2
PAIR_BUCKET_BITS = 9
PAIRS_PER_CODE_PAGE = 5800
HELD_OUT_RUN = 6  # characters of a sample comment that may not be counted


def ReadLines(name):
  path = os.path.join(WORDS_DIR, name)
  with open(path, encoding="utf-8") as f:
    return [l.rstrip("\r\n") for l in f if not l.startswith("#")]


def Comments(name):
  """The comments of a file of ours: a blank line ends one, its lines are
  kept apart here and joined with CR LF once converted."""
  out, cur = [], []
  for line in ReadLines(name) + [""]:
    if line.strip():
      cur.append(line)
    elif cur:
      out.append(cur)
      cur = []
  return out


def Words():
  """jieba's words and their frequencies."""
  words = []
  with open(WORD_LIST, encoding="utf-8") as f:
    for line in f:
      word, count, _ = line.split(" ")
      words.append((word, int(count)))
  return words


RED_VARIANTS = {"车": "俥", "马": "傌"}


def NotationComments(rng):
  """The notation games set out as comments are: each a list of lines for
  the simplified side and one for the traditional side."""
  out = []
  with open(os.path.join(WORDS_DIR, "notation.txt"), encoding="utf-8") as f:
    games = [l.split() for l in f if l.strip()]
  for g, moves in enumerate(games):
    variants = g % 2 == 1
    cannon = "砲" if g % 4 == 1 else "包"
    def Traditional(move, ply):
      if not variants:
        return move
      if ply % 2 == 0:
        return "".join(RED_VARIANTS.get(c, c) for c in move)
      return move.replace("炮", cannon)
    simple, traditional = [], []
    style = g % 4
    ply = 0
    while ply < len(moves):
      n = 2 + rng.randrange(5)
      chunk = list(range(ply, min(ply + n, len(moves))))
      s = [moves[p] for p in chunk]
      t = [Traditional(moves[p], p) for p in chunk]
      if style == 0:
        # 1. 炮二平五 马８进７ 2. ...
        def Numbered(ms):
          parts = []
          for p, m in zip(chunk, ms):
            if p % 2 == 0:
              parts.append(f"{p // 2 + 1}.")
            parts.append(m)
          return " ".join(parts)
        simple.append(Numbered(s))
        traditional.append(Numbered(t))
      elif style == 1:
        # １．炮二平五　马８进７
        def FullWidth(ms):
          parts = []
          for p, m in zip(chunk, ms):
            if p % 2 == 0:
              number = str(p // 2 + 1).translate(FULL_WIDTH_DIGITS)
              parts.append(f"{number}．{m}")
            else:
              parts.append(m)
          return "　".join(parts)
        simple.append(FullWidth(s))
        traditional.append(FullWidth(t))
      else:
        # moves inside a sentence, in lists
        lead = SENTENCE_STARTS[rng.randrange(len(SENTENCE_STARTS))]
        if lead in ("红方", "黑方"):
          lead = "红方" if ply % 2 == 0 else "黑方"
        tail = SENTENCE_ENDS[rng.randrange(len(SENTENCE_ENDS))]
        sep = "、" if style == 2 else "，"
        simple.append(lead + sep.join(s) + tail)
        traditional.append(lead + sep.join(t) + tail)
      ply += n
    out.append((simple, traditional))
  return out


FULL_WIDTH_DIGITS = str.maketrans("0123456789", "０１２３４５６７８９")
SENTENCE_STARTS = ["", "", "", "　　", "以下", "接着", "红方", "黑方", "如改走",
                   "双方走", "续走", "此后", "（", "变化："]
SENTENCE_ENDS = ["。", "。", "，", "；", "！", "？", "）", "，局面平稳。",
                 "，红方稍优。", "，黑方满意。", "，以下从略。", ""]


def Convert(lines):
  """OpenCC s2tw over single lines, one call."""
  out = subprocess.run(CONVERTER, input="\n".join(lines) + "\n",
                       capture_output=True, text=True, check=True).stdout
  result = out.split("\n")[:-1]
  assert len(result) == len(lines), (len(result), len(lines))
  return result


def Sources():
  """Per source, the (simplified, traditional, weight) of each text before
  the source's scaling; a text of several lines is one comment."""
  rng = random.Random(NOTATION_SEED)
  words = Words()
  chess = [w for w in ReadLines("chess_words.txt") if w.strip()]
  comments = Comments("comments.txt")
  web = Comments("web.txt")
  notation = NotationComments(rng)
  # One OpenCC call for every line of ours and every word.
  flat = [w for w, _ in words] + chess
  for c in comments + web:
    flat += c
  for _, t in notation:
    flat += t
  converted = iter(Convert(flat))
  sources = {}
  sources["words"] = [(w, next(converted), n) for w, n in words]
  sources["chess"] = [(w, next(converted), 1) for w in chess]
  for name, group in (("comments", comments), ("web", web)):
    texts = []
    for c in group:
      t = [next(converted) for _ in c]
      texts.append(("\r\n".join(c), "\r\n".join(t), 1))
    sources[name] = texts
  texts = []
  for s, t in notation:
    t = [next(converted) for _ in t]
    texts.append(("\r\n".join(s), "\r\n".join(t), 1))
  sources["notation"] = texts
  assert next(converted, None) is None
  return sources


def CheckHeldOut(sources, samples):
  """Stops if a run of HELD_OUT_RUN characters of a sample comment stands in
  a text counted; not in the notation games, which list moves the rules
  allow, among them any move a sample names."""
  runs = set()
  for sample in samples:
    for i in range(len(sample) - HELD_OUT_RUN + 1):
      runs.add(sample[i:i + HELD_OUT_RUN])
  for name, texts in sources.items():
    if name == "notation":
      continue
    for text, _, _ in texts:
      for i in range(len(text) - HELD_OUT_RUN + 1):
        if text[i:i + HELD_OUT_RUN] in runs:
          raise SystemExit(f"{name} holds a sample comment's "
                           f"'{text[i:i + HELD_OUT_RUN]}'")


class CodePage:
  def __init__(self, number, codec, leads, trails):
    self.Number, self.Codec = number, codec
    self.Leads = leads          # (first, last)
    self.Trails = trails        # list of (first, last)
    self.TrailList = [t for a, b in trails for t in range(a, b + 1)]

  def IsLead(self, b):
    return self.Leads[0] <= b <= self.Leads[1]

  def IsTrail(self, b):
    return any(a <= b <= z for a, z in self.Trails)

  def Encode(self, s):
    try:
      return s.encode(self.Codec)
    except UnicodeEncodeError:
      return None

  def Symbols(self, data):
    # The symbols of text/comment_model.cpp: a character of two bytes as
    # lead << 8 | trail, a byte alone as its value, None for a lead byte
    # without its trail.
    i, out = 0, []
    while i < len(data):
      b = data[i]
      if self.IsLead(b):
        if i + 1 < len(data) and self.IsTrail(data[i + 1]):
          out.append(b << 8 | data[i + 1])
          i += 2
          continue
        out.append(None)
      else:
        out.append(b)
      i += 1
    return out

  def Defined(self, code):
    try:
      bytes([code >> 8, code & 0xFF]).decode(self.Codec)
      return True
    except UnicodeDecodeError:
      return False


GBK = CodePage(936, "gbk", (0x81, 0xFE), [(0x40, 0x7E), (0x80, 0xFE)])
BIG5 = CodePage(950, "cp950", (0xA1, 0xF9), [(0x40, 0x7E), (0xA1, 0xFE)])


def Fmix32(h):
  h ^= h >> 16
  h = h * 0x85EBCA6B & 0xFFFFFFFF
  h ^= h >> 13
  h = h * 0xC2B2AE35 & 0xFFFFFFFF
  h ^= h >> 16
  return h


def Cost(count, total):
  bits = -math.log2(count / total)
  return max(1, min(255, round(bits * COST_UNIT)))


def Count(cp, sources, side):
  """Characters and neighbour pairs of every source in `cp`, each source
  scaled to its share of TOTAL."""
  single = collections.Counter()
  pairs = collections.Counter()
  for name, texts in sources.items():
    own_single = collections.Counter()
    own_pairs = collections.Counter()
    for text in texts:
      data = cp.Encode(text[side])
      if data is None:
        continue  # a word with a character the code page lacks
      weight = text[2]
      symbols = cp.Symbols(data)
      for x in symbols:
        if x is not None:
          own_single[x] += weight
      for a, b in zip(symbols, symbols[1:]):
        if a is not None and b is not None:
          own_pairs[(a, b)] += weight
    scale = SHARES[name] * TOTAL / sum(own_single.values())
    for x, n in own_single.items():
      single[x] += n * scale
    for ab, n in own_pairs.items():
      pairs[ab] += n * scale
  return single, pairs


def BuildTables(cp, sources, side):
  single, pairs = Count(cp, sources, side)
  total = sum(single.values())
  # A defined character costs at most half an occurrence, as one the text
  # never shows.
  floor = Cost(0.5, total)
  grid = []
  for lead in range(cp.Leads[0], cp.Leads[1] + 1):
    for trail in cp.TrailList:
      code = lead << 8 | trail
      if code in single:
        grid.append(min(floor, Cost(single[code], total)))
      elif cp.Defined(code):
        grid.append(floor)
      else:
        grid.append(0)
  ascii_costs = []
  for b in range(128):
    if b in (9, 10, 13) or 0x20 <= b <= 0x7E:
      ascii_costs.append(min(floor, Cost(single[b] + 0.5, total)))
    else:
      ascii_costs.append(0)
  # Pairs: the gain of the interpolated pair estimate over the single one,
  # ranked by what they bring over the whole text.
  ranked = []
  for (a, b), n in pairs.items():
    if n < PAIR_MIN_COUNT:
      continue
    conditional = (n - PAIR_DISCOUNT) / single[a]
    alone = single[b] / total
    gain = math.log2(PAIR_WEIGHT * conditional / alone + 1 - PAIR_WEIGHT)
    level = min(15, round(gain / BONUS_STEP_BITS))
    if level >= 1:
      ranked.append((-n * gain, a, b, level))
  ranked.sort()
  buckets = [dict() for _ in range(1 << PAIR_BUCKET_BITS)]
  kept = 0
  for _, a, b, level in ranked:
    if kept == PAIRS_PER_CODE_PAGE:
      break
    h = Fmix32(a << 16 | b)
    bucket, fingerprint = h >> (32 - PAIR_BUCKET_BITS), h & 0xFFF
    if fingerprint in buckets[bucket]:
      continue  # a better pair holds this fingerprint
    buckets[bucket][fingerprint] = level
    kept += 1
  starts, entries = [0], []
  for bucket in buckets:
    entries += [f << 4 | bucket[f] for f in sorted(bucket)]
    starts.append(len(entries))
  return {"grid": grid, "ascii": ascii_costs, "starts": starts,
          "entries": entries, "total": round(total),
          "distinct": len(single), "floor": floor}


def Array(ctype, name, values, per_line):
  lines = [f"constexpr {ctype} {name}[{len(values)}] = {{"]
  width = 4 if ctype == "uint8_t" else 6
  for i in range(0, len(values), per_line):
    row = values[i:i + per_line]
    lines.append("    " + ", ".join(f"0x{v:0{width - 2}X}" for v in row) + ",")
  lines.append("};")
  return "\n".join(lines)


def WriteTables(path, tables):
  out = [
      "// Generated by text/make_comment_model.py; do not edit. Counted from",
      f"// {WORD_LIST} (Debian package {WORD_LIST_PACKAGE},",
      "// MIT) and text/comment_words/ (ours); traditional through OpenCC's",
      "// s2tw (Debian package opencc, Apache-2.0). No text, only costs:",
      "// costs in 1/8 bit (0: no character there); pair entries are a",
      "// 12-bit fingerprint over a 4-bit bonus in half bits.",
      f"constexpr int kPairBucketBits = {PAIR_BUCKET_BITS};",
  ]
  for name, t in tables:
    out.append(f"// {name}: {t['total']} characters counted, "
               f"{t['distinct']} distinct; unseen characters cost "
               f"{t['floor']}.")
    out.append(Array("uint8_t", f"k{name}Grid", t["grid"], 16))
    out.append(Array("uint8_t", f"k{name}Ascii", t["ascii"], 16))
    out.append(Array("uint16_t", f"k{name}PairStarts", t["starts"], 12))
    out.append(Array("uint16_t", f"k{name}Pairs", t["entries"], 12))
  with open(path, "w", encoding="ascii", newline="\n") as f:
    f.write("\n".join(out) + "\n")


def Literal(data):
  return '"' + "".join(f"\\x{b:02X}" for b in data) + '"'


def WriteSamples(path, samples):
  out = [
      "// Generated by text/make_comment_model.py; do not edit. Comments of",
      "// our own (SAMPLE_COMMENTS in the script), not taken from the model's",
      "// source text; Big5 through OpenCC's s2tw.",
  ]
  for name, sentences in samples:
    out.append(f"constexpr std::string_view k{name}Samples[{len(sentences)}]"
               " = {")
    out += [f"    {Literal(s)}sv," for s in sentences]
    out.append("};")
  with open(path, "w", encoding="ascii", newline="\n") as f:
    f.write("\n".join(out) + "\n")


# Comments of the kind players write, composed for the test games and held
# out of the model: none is counted, none is taken from its sources.
SAMPLE_COMMENTS = [
    "红方开局稳健，黑方应对积极。", "这步棋走得很好，控制了河口。",
    "黑方如改走马２进３，局面会更复杂。", "红方抓住机会，发动攻势。",
    "双方进入中局，局势紧张。", "此时红方应该先出车，不宜急于进攻。",
    "黑方的反击很有力量，红方要小心。", "这是本局的关键时刻。",
    "红方多得一兵，占有优势。", "黑方车马配合默契，红方难以招架。",
    "如果红方平炮，黑方可以跳马反击。", "这一着失误，让黑方得到了机会。",
    "红方弃马，换来猛烈的攻势。", "黑方防守严密，没有给红方留下破绽。",
    "局面转入残局，红方稍好。", "双方大量兑子，和棋的可能很大。",
    "红方的中炮威力很大。", "黑方过河卒已经成为红方的心腹之患。",
    "红方这步退车，看似消极，其实很有深意。", "黑方应该先补士，巩固阵地。",
    "红方连续进攻，黑方疲于应付。", "这是一个常见的布局陷阱。",
    "黑方走了一步软着，局面开始被动。", "红方马炮联手，形成杀局。",
    "黑方弃车砍炮，解除了危机。", "红方先手，但是黑方的阵形很坚固。",
    "此后双方各有顾忌，不敢轻举妄动。", "黑方认输。", "红方胜。", "和局。",
    "红方第十二回合的选择值得商榷。", "黑方在这里长考了很久。",
    "红方用时不多，走得很快。", "观众都认为黑方要输了，但是他顽强地守住了。",
    "这盘棋是去年全国比赛的一局。", "红方的兵已经冲到对方的九宫附近。",
    "黑方双车错杀，红方无法解救。", "红方走马后，黑方的炮就没有了出路。",
    "黑方的计划是先兑车，再用马炮进攻。", "红方应该走炮八平七，牵制黑方的车。",
    "这种走法在比赛中很少见到。", "黑方只能退马，否则会丢子。",
    "红方这步进兵，为以后的进攻打下了基础。", "局势平稳，双方都在调整阵形。",
    "黑方左翼空虚，红方可以从这里突破。", "这里红方可以考虑换车简化局面。",
    "黑方的每一步都很精确。", "红方一招不慎，满盘皆输。",
    "本局红方执先，采用中炮进攻。", "黑方以屏风马应战，双方展开激烈争夺。",
]


def Samples(cp, sentences):
  out = []
  for s in sentences:
    data = cp.Encode(s)
    if data is None:
      raise SystemExit(f"not encodable in {cp.Codec}: {s}")
    out.append(data)
  return out


def main():
  root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
  os.chdir(root)
  sources = Sources()
  CheckHeldOut(sources, SAMPLE_COMMENTS)
  tables = [("Gbk", BuildTables(GBK, sources, 0)),
            ("Big5", BuildTables(BIG5, sources, 1))]
  WriteTables(os.path.join("text", "comment_model_table.inc"), tables)
  samples = [("Gbk", Samples(GBK, SAMPLE_COMMENTS)),
             ("Big5", Samples(BIG5, Convert(SAMPLE_COMMENTS)))]
  WriteSamples(os.path.join("testing", "comment_samples.inc"), samples)
  for name, t in tables:
    size = len(t["grid"]) + len(t["ascii"]) + 2 * (len(t["starts"]) +
                                                      len(t["entries"]))
    print(f"{name}: {size} bytes, {len(t['entries'])} pairs, "
          f"{t['distinct']} distinct symbols", file=sys.stderr)
  for name, s in samples:
    print(f"{name}: {len(s)} samples, {sum(map(len, s))} bytes",
          file=sys.stderr)


if __name__ == "__main__":
  main()
