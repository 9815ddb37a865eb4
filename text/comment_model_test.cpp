#include "text/comment_model.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "testing/comment_samples.h"
#include "text/code_page.h"

namespace pelorin {
namespace {

using namespace std::string_literals;

constexpr int32_t kBit = kCommentScorePerBit;

// Game comments in both encodings: moves in red (Chinese numerals) and black
// (full-width digits) notation, and words of evaluation.
const Text kGbkMoves = "\xC5\xDA\xB6\xFE\xC6\xBD\xCE\xE5\xA3\xAC\xC2\xED"
                       "\xA3\xB8\xBD\xF8\xA3\xB7\xA1\xA3";  // 炮二平五，马８进７。
const Text kGbkVerdict = "\xBA\xEC\xB7\xBD\xD3\xC5\xCA\xC6\xA1\xA3";  // 红方优势。
const Text kGbkTempo = "\xBA\xDA\xB7\xBD\xCA\xA7\xCF\xC8\xA3\xAC\xBA\xEC"
                       "\xB7\xBD\xCF\xC8\xCA\xD6\xA1\xA3";  // 黑方失先，红方先手。
const Text kBig5Moves = "\xAC\xB6\xA4\x47\xA5\xAD\xA4\xAD\xA1\x41\xB0\xA8"
                        "\xA2\xB7\xB6\x69\xA2\xB6\xA1\x43";  // 炮二平五，馬８進７。
const Text kBig5Verdict = "\xAC\xF5\xA4\xE8\xC0\x75\xB6\xD5\xA1\x43";  // 紅方優勢。
const Text kBig5Tempo = "\xB6\xC2\xA4\xE8\xA5\xA2\xA5\xFD\xA1\x41\xAC\xF5"
                        "\xA4\xE8\xA5\xFD\xA4\xE2\xA1\x43";  // 黑方失先，紅方先手。

// What else comments hold: a leading run of ideographic spaces, black's
// moves in ASCII digits, a list of moves, quotation marks and brackets,
// web text's entities and markers.
const Text kGbkIndent = "\xA1\xA1\xA1\xA1\xBA\xEC\xB7\xBD";  // 　　红方
const Text kGbkAsciiMove = "\xC2\xED" "8\xBD\xF8" "7";  // 马8进7
const Text kGbkList = "\xB3\xB5\xC1\xF9\xBD\xF8\xD2\xBB\xA1\xA2\xC2\xED"
                      "\xA3\xB8\xCD\xCB\xA3\xB6";  // 车六进一、马８退６
const Text kGbkQuoted = "\xA1\xB0\xBA\xCD\xC6\xE5\xA1\xB1\xA3\xA8\xBA\xEC"
                        "\xB7\xBD\xA3\xA9";  // “和棋”（红方）
const Text kBig5Indent = "\xA1\x40\xA1\x40\xAC\xF5\xA4\xE8";  // 　　紅方
const Text kBig5AsciiMove = "\xB0\xA8" "8\xB6\x69" "7";  // 馬8進7
const Text kBig5List = "\xA8\xAE\xA4\xBB\xB6\x69\xA4\x40\xA1\x42\xB0\xA8"
                       "\xA2\xB7\xB0\x68\xA2\xB5";  // 車六進一、馬８退６
const Text kBig5Quoted = "\xA1\xA7\xA9\x4D\xB4\xD1\xA1\xA8\xA1\x5D\xAC\xF5"
                         "\xA4\xE8\xA1\x5E";  // “和棋”（紅方）
const Text kWebText = "&lt;[Z1]";

// `text` with `add` added to the byte at 0-based `index`, as a mask does.
Text Masked(Text text, size_t index, uint8_t add) {
  text[index] = static_cast<char>(ByteAt(text, index) + add);
  return text;
}

TEST(CommentScoreTest, RanksRealCommentsAboveTheirMaskedForms) {
  struct Case { const char* name; CodePage codePage; Text text; size_t index;
                uint8_t add; };
  const Case kCases[] = {
      {"trail of a piece name", 936, kGbkMoves, 1, 0x02},
      {"lead of a numeral", 936, kGbkMoves, 2, 0x10},
      {"full-width digit into a letter", 936, kGbkMoves, 13, 0x10},
      {"lead of the move word", 936, kGbkMoves, 14, 0x04},
      {"lead turned into a line end", 936, kGbkVerdict, 0, 0x50},
      {"trail of a verdict word", 936, kGbkVerdict, 5, 0x05},
      {"lead of a verdict word", 936, kGbkVerdict, 6, 0x03},
      {"full stop broken", 936, kGbkVerdict, 9, 0x60},
      {"comma's lead", 936, kGbkTempo, 8, 0x11},
      {"side's name", 936, kGbkTempo, 11, 0x07},
      {"trail of a piece name", 950, kBig5Moves, 1, 0x02},
      {"numeral's trail below 0x7F", 950, kBig5Moves, 3, 0x20},
      {"lead of a full-width digit", 950, kBig5Moves, 12, 0x02},
      {"move word's trail", 950, kBig5Moves, 15, 0x01},
      {"lead turned into a line end", 950, kBig5Verdict, 0, 0x5E},
      {"trail of a verdict word", 950, kBig5Verdict, 5, 0x05},
      {"lead of a verdict word", 950, kBig5Verdict, 4, 0x03},
      {"full stop broken", 950, kBig5Verdict, 9, 0x40},
      {"comma's trail", 950, kBig5Tempo, 9, 0x11},
      {"side's name", 950, kBig5Tempo, 11, 0x07},
      {"ideographic space's trail", 936, kGbkIndent, 1, 0x02},
      {"ideographic space's lead", 936, kGbkIndent, 2, 0x10},
      {"ASCII digit into a letter", 936, kGbkAsciiMove, 2, 0x10},
      {"move word's trail after a digit", 936, kGbkAsciiMove, 4, 0x02},
      {"enumeration comma's lead", 936, kGbkList, 8, 0x10},
      {"numeral in a list", 936, kGbkList, 7, 0x04},
      {"opening quotation mark", 936, kGbkQuoted, 1, 0x04},
      {"opening bracket", 936, kGbkQuoted, 9, 0x20},
      {"entity's letter", 936, kWebText, 1, 0x08},
      {"marker's letter", 936, kWebText, 5, 0x08},
      {"ideographic space's trail", 950, kBig5Indent, 1, 0x02},
      {"ideographic space's lead", 950, kBig5Indent, 2, 0x10},
      {"ASCII digit into a letter", 950, kBig5AsciiMove, 2, 0x10},
      {"move word's trail after a digit", 950, kBig5AsciiMove, 4, 0x02},
      {"enumeration comma's trail", 950, kBig5List, 9, 0x10},
      {"numeral in a list", 950, kBig5List, 7, 0x04},
      {"opening quotation mark", 950, kBig5Quoted, 1, 0x04},
      {"opening bracket", 950, kBig5Quoted, 9, 0x20},
      {"entity's letter", 950, kWebText, 1, 0x08},
      {"marker's letter", 950, kWebText, 5, 0x08},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(c.codePage);
    EXPECT_GT(CommentScore(c.text, c.codePage),
              CommentScore(Masked(c.text, c.index, c.add), c.codePage));
  }
}

// Readings that an earlier model preferred on real files, each against the
// text the file holds: web text's entities, a result, a line end, a
// sentence of commentary; in GBK and in Big5 (the same bytes masked the
// same way where the text is ASCII, the same wrong words where it is not).
TEST(CommentScoreTest, PrefersRealCommentsToTheirMisreadings) {
  struct Case { const char* name; CodePage codePage; Text right; Text wrong; };
  const Case kCases[] = {
      // &nbsp;&nbsp; read as &nbcp;&巄spc (GBK 8E 62), in Big5 a lone 0x8E
      {"entities", 936, "&nbsp;&nbsp;", "&nbcp;&\x8E" "bspc"},
      {"entities", 950, "&nbsp;&nbsp;", "&nbcp;&\x8E" "bspc"},
      {"认负 as 认春", 936, "\xC8\xCF\xB8\xBA", "\xC8\xCF\xB4\xBA"},
      {"認負 as 認春", 950, "\xBB\x7B\xAD\x74", "\xBB\x7B\xAC\x4B"},
      {"议和 as 议何", 936, "\xD2\xE9\xBA\xCD", "\xD2\xE9\xBA\xCE"},
      {"議和 as 議何", 950, "\xC4\xB3\xA9\x4D", "\xC4\xB3\xA6\xF3"},
      // 黑就不能进兵反击吗 as 黑九不能进兵反件吗
      {"就 and 击", 936,
       "\xBA\xDA\xBE\xCD\xB2\xBB\xC4\xDC\xBD\xF8\xB1\xF8\xB7\xB4\xBB\xF7"
       "\xC2\xF0",
       "\xBA\xDA\xBE\xC5\xB2\xBB\xC4\xDC\xBD\xF8\xB1\xF8\xB7\xB4\xBC\xFE"
       "\xC2\xF0"},
      // 黑就不能進兵反擊嗎 as 黑九不能進兵反件嗎
      {"就 and 擊", 950,
       "\xB6\xC2\xB4\x4E\xA4\xA3\xAF\xE0\xB6\x69\xA7\x4C\xA4\xCF\xC0\xBB"
       "\xB6\xDC",
       "\xB6\xC2\xA4\x45\xA4\xA3\xAF\xE0\xB6\x69\xA7\x4C\xA4\xCF\xA5\xF3"
       "\xB6\xDC"},
      // CR LF against CR and LF + m for masks m of 0x20, 0x40, 0x60
      {"CR LF, not CR *", 936, "\r\n", "\r*"},
      {"CR LF, not CR J", 936, "\r\n", "\rJ"},
      {"CR LF, not CR j", 936, "\r\n", "\rj"},
      {"CR LF, not CR *", 950, "\r\n", "\r*"},
      {"CR LF, not CR J", 950, "\r\n", "\rJ"},
      {"CR LF, not CR j", 950, "\r\n", "\rj"},
      // 和棋。CR LF 红方 against the same with CR J
      {"CR LF between sentences", 936,
       "\xBA\xCD\xC6\xE5\xA1\xA3\r\n\xBA\xEC\xB7\xBD",
       "\xBA\xCD\xC6\xE5\xA1\xA3\rJ\xBA\xEC\xB7\xBD"},
      {"CR LF between sentences", 950,
       "\xA9\x4D\xB4\xD1\xA1\x43\r\n\xAC\xF5\xA4\xE8",
       "\xA9\x4D\xB4\xD1\xA1\x43\rJ\xAC\xF5\xA4\xE8"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(c.codePage);
    EXPECT_GT(CommentScore(c.right, c.codePage),
              CommentScore(c.wrong, c.codePage));
  }
}

// The reader's task on every sample comment (held out of the model's
// counts): one byte masked by m, m chosen back among all 128 values below
// 0x80. The model wins more than eight times in ten; on characters alone,
// without the pair bonuses, six in ten.
TEST(CommentScoreTest, PicksTheMaskBackInMostSampleComments) {
  for (const CodePage codePage : {936, 950}) {
    SCOPED_TRACE(codePage);
    int32_t trials = 0, right = 0;
    uint32_t state = 1;
    for (const std::string_view sample : testing::SampleSentences(codePage)) {
      state = state * 1103515245u + 12345u;
      const size_t index = (state >> 16) % sample.size();
      const auto mask = static_cast<uint8_t>(state >> 8 & 0x7F);
      const Text stored = Masked(Text(sample), index, mask);
      int32_t best = std::numeric_limits<int32_t>::min();
      int32_t bestMask = -1;
      for (int32_t m = 0; m < 0x80; ++m) {
        const auto undo = static_cast<uint8_t>(-m);
        const int32_t score = CommentScore(Masked(stored, index, undo), codePage);
        if (score > best) best = score, bestMask = m;
      }
      ++trials;
      right += bestMask == mask;
    }
    ASSERT_GE(trials, 50);
    EXPECT_GE(right * 100, trials * 75) << right << " of " << trials;
  }
}

TEST(CommentScoreTest, EachEncodingReadsBestWithItsOwnTables) {
  for (const CodePage codePage : {936, 950}) {
    SCOPED_TRACE(codePage);
    const CodePage other = codePage == 936 ? 950 : 936;
    int32_t better = 0;
    const auto samples = testing::SampleSentences(codePage);
    for (const std::string_view sample : samples) {
      better += CommentScore(sample, codePage) > CommentScore(sample, other);
    }
    EXPECT_GE(better * 10, static_cast<int32_t>(samples.size()) * 9);
  }
}

// A text byte costs what a rare character costs at most; a control byte, or
// a byte that cannot stand where it stands, costs more than any character.
TEST(CommentScoreTest, PenalisesControlAndMisplacedBytes) {
  for (const CodePage codePage : {936, 950}) {
    SCOPED_TRACE(codePage);
    for (int b = 0; b < 0x80; ++b) {
      SCOPED_TRACE(b);
      const Text alone(1, static_cast<char>(b));
      const bool text = b == '\t' || b == '\n' || b == '\r' ||
                        (b >= 0x20 && b < 0x7F);
      if (text) {
        EXPECT_GT(CommentScore(alone, codePage), -20 * kBit);
      } else {
        EXPECT_LE(CommentScore(alone, codePage), -30 * kBit);
      }
    }
  }
  struct Case { const char* name; CodePage codePage; Text good; Text bad; };
  const Case kCases[] = {
      {"nul inside", 936, kGbkVerdict, kGbkVerdict.substr(0, 4) + "\0"s +
                                           kGbkVerdict.substr(4)},
      {"escape inside", 950, kBig5Verdict, kBig5Verdict.substr(0, 4) +
                                               "\x1B" + kBig5Verdict.substr(4)},
      {"lone lead at the end", 936, kGbkVerdict, kGbkVerdict + "\xBA"},
      {"lone lead at the end", 950, kBig5Verdict, kBig5Verdict + "\xAC"},
      {"lead before 0x7F", 936, kGbkVerdict, kGbkVerdict + "\xBA\x7F"},
      {"lead before 0x80", 950, kBig5Verdict, kBig5Verdict + "\xAC\x80"},
      {"byte 0xFF", 936, kGbkVerdict, kGbkVerdict + "\xFF"},
      {"byte 0x80", 936, kGbkVerdict, kGbkVerdict + "\x80"},
      {"0x81 leads nothing in Big5", 950, kBig5Verdict, kBig5Verdict + "\x81"},
      {"user-defined area", 936, kGbkVerdict, kGbkVerdict + "\xAA\xA1"},
      {"no character at A3C0", 950, kBig5Verdict, kBig5Verdict + "\xA3\xC0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(c.codePage);
    EXPECT_LE(CommentScore(c.bad, c.codePage),
              CommentScore(c.good, c.codePage) - 20 * kBit);
  }
}

// What ByteKindAt calls a character the model scores as one: a lead byte
// and a trail byte of the code page's own table make no broken pair.
TEST(CommentScoreTest, AgreesWithTheCodePageTableOnWhatPairs) {
  const CodePageTable& table = GetCodePageTable();
  for (const size_t row : {size_t{0}, size_t{1}}) {
    const CodePage codePage = table[row].CodePage;
    SCOPED_TRACE(codePage);
    for (int lead = 0x80; lead < 0x100; ++lead) {
      for (int trail = 0x40; trail < 0x100; ++trail) {
        const Text pair{static_cast<char>(lead), static_cast<char>(trail)};
        if (ByteKindAt(pair, 2, codePage) != ByteKind::Trail) continue;
        ASSERT_GE(CommentScore(pair, codePage), -24 * kBit)
            << lead << " " << trail;
      }
    }
  }
}

TEST(CommentScoreTest, LongTextsClampInsteadOfOverflowing) {
  EXPECT_EQ(CommentScore("", 936), 0);
  const Text nuls(size_t{1} << 24, '\0');  // 2^24 bytes of 32 bits each
  EXPECT_EQ(CommentScore(nuls, 936), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(CommentScore(nuls, 950), std::numeric_limits<int32_t>::min());
  Text moves;
  while (moves.size() < (size_t{1} << 22)) moves += kGbkMoves;
  const int32_t whole = CommentScore(moves, 936);
  EXPECT_LT(whole, CommentScore(std::string_view(moves).substr(
                                    0, moves.size() / 2), 936));
  EXPECT_GT(whole, std::numeric_limits<int32_t>::min());
}

// Every prefix and suffix of a sentence scores without reading past it, a
// lone lead or trail at either end included.
TEST(CommentScoreTest, ScoresEveryCutOfASentence) {
  struct Case { CodePage codePage; const Text& text; };
  for (const Case& c : {Case{936, kGbkTempo}, Case{950, kBig5Tempo}}) {
    const CodePage codePage = c.codePage;
    const std::string_view view = c.text;
    for (size_t n = 0; n <= view.size(); ++n) {
      const Text prefix(view.substr(0, n)), suffix(view.substr(n));
      EXPECT_LE(CommentScore(prefix, codePage), 0);
      EXPECT_LE(CommentScore(suffix, codePage), 0);
    }
  }
}

// The same bytes score the same wherever they lie and on every platform:
// the sum over the sample comments is pinned. It changes only when
// text/make_comment_model.py writes new tables.
TEST(CommentScoreTest, SameBytesSameScore) {
  const Text text = "xx" + kGbkVerdict + "yy";
  EXPECT_EQ(CommentScore(std::string_view(text).substr(2, kGbkVerdict.size()),
                         936),
            CommentScore(kGbkVerdict, 936));
  struct Case { CodePage codePage; int64_t sum; };
  const Case kCases[] = {{936, -64802}, {950, -65022}};
  for (const Case& c : kCases) {
    int64_t sum = 0;
    for (const std::string_view sample : testing::SampleSentences(c.codePage)) {
      sum += CommentScore(sample, c.codePage);
    }
    EXPECT_EQ(sum, c.sum) << c.codePage;
  }
}

}  // namespace
}  // namespace pelorin
