/*
 * Table-driven GoogleTest cases for the byte-string helpers: right trimming, bounded 1-based
 * search that skips hits starting on a trail byte, and same-length in-place replacement. Each test
 * walks a case array and tags failures with the case name.
 */
#include "text/text.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using namespace std::string_literals;

// Trimming stops at the last byte above 0x20, so "x \xA0" keeps its blank. Literals holding 0x00
// need the s suffix, or the Text would end at the first nul.
TEST(TrimRightTest, DropsOnlyTrailingBytesUpTo0x20) {
  struct Case { const char* name; Text input; Text expected; };
  const Case kCases[] = {
      {"blanks", "ab  ", "ab"},
      {"line end", "ab\r\n", "ab"},
      {"nul and controls", "ab\0\x01 "s, "ab"},
      {"only blanks", "   ", ""},
      {"empty", "", ""},
      {"inner blank stays", "a b", "a b"},
      {"inner nul stays", "a\0b"s, "a\0b"s},
      {"0xA0 is above 0x20", "x \xA0", "x \xA0"},
      {"high bytes stay", "\xB0\xA1 \t", "\xB0\xA1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Text text = c.input;
    TrimRight(text);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(FindTextTest, FindsFirstHitWithinLimits) {
  struct Case {
    const char* name; Text pattern; Text text; int32_t start; int32_t limit;
    CodePage codePage; int32_t expected;
  };
  // In "\xB1|||" under 936, the '|' at 2 follows lead byte 0xB1, so the hit at 2 is skipped and 3
  // is returned; 1252 has no lead bytes, so 2 is returned. "hit past limit": the hit covers 3..4
  // but the limit is 3, so the result is 0.
  const Case kCases[] = {
      {"crlf", "\r\n", "ab\r\ncd", 1, 6, 936, 3},
      {"skips hit on trail byte", "||", "\xB1|||", 1, 4, 936, 3},
      {"single-byte code page", "||", "\xB1|||", 1, 4, 1252, 2},
      {"only hit on trail", "||", "\xB1||", 1, 3, 936, 0},
      {"plain hit", "ab", "xxab", 1, 4, 936, 3},
      {"hit past limit", "ab", "xxab", 1, 3, 936, 0},
      {"limit beyond text", "ab", "xxab", 1, 5, 936, 0},
      {"start at hit", "ab", "xxab", 3, 4, 936, 3},
      {"start past hit", "ab", "xxab", 4, 4, 936, 0},
      {"start 0", "ab", "xxab", 0, 4, 936, 0},
      {"negative start", "ab", "xxab", -5, 4, 936, 0},
      {"empty pattern", "", "xxab", 1, 4, 936, 0},
      {"empty text", "ab", "", 1, 0, 936, 0},
      {"hit ending on a lead byte", "a\x81", "a\x81", 1, 2, 936, 1},
      {"nul bytes match", "\0\0"s, "a\0\0"s, 1, 3, 936, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindText(c.pattern, c.text, c.start, c.limit, c.codePage),
              c.expected);
  }
}

TEST(ReplaceAllTest, ReplacesEveryHitInPlace) {
  struct Case {
    const char* name; Text text; Text oldPattern; Text newText;
    CodePage codePage; Text expected;
  };
  // "resumes behind": "aaa" becomes "baa", and the search restarts at 3, where a single 'a' cannot
  // match. "sees changed text": "abab" becomes "baab", then the hit at 3 gives "baba".
  const Case kCases[] = {
      {"two line ends", "a\r\nb\r\n", "\r\n", "||", 936, "a||b||"},
      {"adjacent", "\r\n\r\n", "\r\n", "||", 936, "||||"},
      {"nested", "\r\r\n\n", "\r\n", "||", 936, "\r||\n"},
      {"resumes behind", "aaa", "aa", "ba", 936, "baa"},
      {"sees changed text", "abab", "ab", "ba", 936, "baba"},
      {"cr after lead is single", "\xB1\r\n", "\r\n", "||", 936, "\xB1||"},
      {"cr after lead big5", "\xB1\r\n", "\r\n", "||", 950, "\xB1||"},
      {"trail skipped", "\xB1|||", "||", "--", 936, "\xB1|--"},
      {"no code page", "\xB1|||", "||", "--", 1252, "\xB1--|"},
      {"lengths differ", "a\r\n", "\r\n", "|", 936, "a\r\n"},
      {"empty pattern", "abc", "", "", 936, "abc"},
      {"pattern longer", "ab", "abc", "xyz", 936, "ab"},
      {"empty text", "", "ab", "xy", 936, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Text text = c.text;
    ReplaceAll(text, c.oldPattern, c.newText, c.codePage);
    EXPECT_EQ(text, c.expected);
  }
}

}  // namespace
}  // namespace pelorin
