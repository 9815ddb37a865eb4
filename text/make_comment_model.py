#!/usr/bin/env python3
"""Builds the comment text model and the sample comments of the test games.

Reads /usr/share/games/fortunes/chinese from the Debian package fortunes-zh
(2.98, GPL-3.0-or-later): about 5,000 entries of modern Chinese prose (much
of it Debian's own documentation), proverbs, classical sayings and poems,
separated by lines holding "%". Every tenth entry (index 9, 19, ...) is held
out: the model never counts it, which keeps the measure of
bench/comment_model_bench honest. The traditional side is the same text
converted by OpenCC's s2tw configuration (Debian package opencc). The sample
comments of the test games are our own sentences (SAMPLE_COMMENTS), not the
source's.

The model, per encoding: the cost of every character (lead x trail grid,
-log2 of its share of the text, in 1/8 bit; unseen characters cost as half
an occurrence, codes that are no character 0), the cost of the bytes below
0x80, and a bonus for the 5,800 pairs of neighbours that gain most over
their characters alone, in hash buckets. text/comment_model.cpp reads it.

Writes, deterministically (the same packages give the same bytes):
  text/comment_model_table.inc   the tables that text/comment_model.cpp reads
  testing/comment_samples.inc    the sample comments in GBK and in Big5

Run from the repository root:
  apt-get install fortunes-zh opencc && python3 text/make_comment_model.py
"""

import collections
import math
import os
import re
import subprocess
import sys

SOURCE = "/usr/share/games/fortunes/chinese"
SOURCE_PACKAGE = "fortunes-zh"
CONVERTER = ["opencc", "-c", "s2tw"]
HELD_OUT_EVERY = 10  # entry i is held out when i % 10 == 9

# Scores are costs in 1/8 bit in the table; the program works in 1/16 bit.
COST_UNIT = 8
# Pair bonuses are stored in steps of half a bit, 1..15.
BONUS_STEP_BITS = 0.5
PAIR_WEIGHT = 0.9        # interpolation weight of the pair estimate
PAIR_DISCOUNT = 0.75     # absolute discount of a pair count
PAIR_MIN_COUNT = 2
PAIR_BUCKET_BITS = 9
PAIRS_PER_CODE_PAGE = 5800

# Chess notation and the game's common words, which the prose lacks: every
# move of every piece in the red (Chinese numerals) and the black (full-width
# digits) notation, then words of evaluation. They make about 7 % of the
# characters counted.
RED_PIECES = "车马炮相仕帅兵"
BLACK_PIECES = "车马炮象士将卒"
RED_FILES = "一二三四五六七八九"
BLACK_FILES = "１２３４５６７８９"
CHESS_WORDS = (
    "红方优势，黑方优势，红方大优，黑方大优，红方稍优，黑方稍优，双方均势，"
    "红方失先，黑方失先，红方先手，黑方后手，和棋，红胜，黑胜，红方胜势，"
    "黑方胜势，中炮对屏风马，中炮过河车，顺炮直车，列炮，飞相局，仙人指路，"
    "起马局，反宫马，单提马，左炮封车，右横车，弃子抢攻，弃车砍炮，兑车，"
    "捉双，抽将，将军，绝杀，困毙，长将作和，残局，开局，中局，布局，"
    "如改走，则红方，黑方应以，此着欠佳，好棋，败着，随手，佳着，要着，"
    "正着，缓着，劣着，次序有误，攻守兼备，稳健，积极，控制局面，"
    "形成对攻，局面平稳，子力占位，车炮兵，马炮残局，车马冷着，"
)


def ChessText():
  moves = []
  for pieces, files in ((RED_PIECES, RED_FILES), (BLACK_PIECES, BLACK_FILES)):
    for piece in pieces:
      for f in files:
        for action in "进退平":
          for t in files:
            moves.append(piece + f + action + t)
  return ["，".join(moves[i:i + 8]) + "。" for i in range(0, len(moves), 8)] + [
      CHESS_WORDS
  ] * 8


ANSI = re.compile(r"\x1b\[[0-9;]*m")


def Entries():
  with open(SOURCE, encoding="utf-8") as f:
    text = ANSI.sub("", f.read())
  return text.split("\n%\n")


def IsCjk(ch):
  return "\u4e00" <= ch <= "\u9fff"


def Sentences(entry):
  # Lines of an entry are one paragraph wrapped without blanks; the
  # attribution line ("-- author") is dropped.
  lines = [l.strip() for l in entry.split("\n")]
  para = "".join(l for l in lines if not l.startswith("--"))
  out, cur = [], ""
  for ch in para:
    cur += ch
    if ch in "。！？；":
      out.append(cur.strip())
      cur = ""
  out.append(cur.strip())
  # Keep prose: at least half of the characters Chinese.
  return [s for s in out
          if s and sum(map(IsCjk, s)) * 2 >= len(s)]


def ToTraditional(texts):
  sep = "\n\x1e\n"
  out = subprocess.run(CONVERTER, input=sep.join(texts), capture_output=True,
                       text=True, check=True).stdout
  result = out.split(sep)
  assert len(result) == len(texts)
  return result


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


def BuildTables(cp, sentences):
  single = collections.Counter()
  pairs = collections.Counter()
  for s in sentences:
    data = cp.Encode(s)
    if data is None:
      continue
    symbols = cp.Symbols(data)
    single.update(x for x in symbols if x is not None)
    for a, b in zip(symbols, symbols[1:]):
      if a is not None and b is not None:
        pairs[(a, b)] += 1
  total = sum(single.values())
  # A defined character the text never shows costs as half an occurrence.
  floor = Cost(0.5, total)
  grid = []
  for lead in range(cp.Leads[0], cp.Leads[1] + 1):
    for trail in cp.TrailList:
      code = lead << 8 | trail
      if code in single:
        grid.append(Cost(single[code], total))
      elif cp.Defined(code):
        grid.append(floor)
      else:
        grid.append(0)
  ascii_costs = []
  for b in range(128):
    if b in (9, 10, 13) or 0x20 <= b <= 0x7E:
      # Line ends and tabs are rare in sentences but normal in comments.
      n = single[b] + (total / 2000 if b in (10, 13) else 0.5)
      ascii_costs.append(Cost(n, total))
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
          "entries": entries, "total": total, "distinct": len(single),
          "floor": floor}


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
      "// Generated by text/make_comment_model.py from "
      f"{SOURCE} (Debian package {SOURCE_PACKAGE}); do not edit.",
      "// Costs in 1/8 bit (0: no character there); pair entries are a",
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


# Comments of the kind players write, composed for the test games; none is
# taken from the model's source text.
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
      raise SystemExit(f"not encodable in {cp.codec}: {s}")
    out.append(data)
  return out


def main():
  root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
  entries = Entries()
  train, held = [], []
  for i, entry in enumerate(entries):
    target = held if i % HELD_OUT_EVERY == HELD_OUT_EVERY - 1 else train
    target += Sentences(entry)
  train_set = set(train)
  simplified = train + ChessText()
  traditional = ToTraditional(simplified)
  tables = [("Gbk", BuildTables(GBK, simplified)),
            ("Big5", BuildTables(BIG5, traditional))]
  WriteTables(os.path.join(root, "text", "comment_model_table.inc"), tables)
  samples = [("Gbk", Samples(GBK, SAMPLE_COMMENTS)),
             ("Big5", Samples(BIG5, ToTraditional(SAMPLE_COMMENTS)))]
  WriteSamples(os.path.join(root, "testing", "comment_samples.inc"), samples)
  for name, t in tables:
    size = len(t["grid"]) + len(t["ascii"]) + 2 * (len(t["starts"]) +
                                                      len(t["entries"]))
    print(f"{name}: {size} bytes, {len(t['entries'])} pairs", file=sys.stderr)
  for name, s in samples:
    print(f"{name}: {len(s)} samples, {sum(map(len, s))} bytes",
          file=sys.stderr)


if __name__ == "__main__":
  main()
