/*
 * Checks SplitCommandLine against a table of lines, each split either with no lead bytes or with
 * the range 0x81..0xFE, so the same bytes can be seen splitting differently with and without
 * double-byte pairing.
 */
#include "platform/argument_words.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using namespace std::string_literals;

TEST(SplitCommandLineTest, SplitsAtBlanksOutsideQuotes) {
  // Every byte from 0x81 to 0xFE counts as a lead byte, so 0x81 pairs with whatever byte follows
  // it.
  const ByteSet gbk = ByteSet::Range(0x81, 0xFE);
  const ByteSet none;
  struct Case {
    const char* name;
    Text line;
    // Held by reference: both sets are locals of this test and outlive the table.
    const ByteSet& leadBytes;
    std::vector<Text> expected;
  };
  // In the pairs case, the third 0x81 of the second run starts its own pair, so it takes the
  // following blank and joins x into one word.
  const Case kCases[] = {
      {"plain words", "Pelorin.exe GBK a.xqf", none,
       {"Pelorin.exe", "GBK", "a.xqf"}},
      {"runs of blanks and controls", " \t p\x01\x1F" "a \r\n", none,
       {"p", "a"}},
      {"0x00 and bytes above 0x20 are no separators", "p a\0b \x7F \xA0"s,
       none, {"p", "a\0b"s, "\x7F", "\xA0"}},
      {"quoted path keeps its blanks", "p GBK \"C:\\My Games\\a b.xqf\"", none,
       {"p", "GBK", "C:\\My Games\\a b.xqf"}},
      {"quoted stretch joins its word", "p a\"b c\"d", none, {"p", "ab cd"}},
      {"quoted blanks only", "p \" \t \"", none, {"p", " \t "}},
      {"empty quotes dropped and not counted", "p GBK \"\" a.xqf", none,
       {"p", "GBK", "a.xqf"}},
      {"two empty quotes in a row", "p \"\"\"\" x \"\"", none, {"p", "x"}},
      {"empty quotes after a word", "p a\"\" b", none, {"p", "a", "b"}},
      {"no escape character", "p \"a\\\" b\\\\", none, {"p", "a\\", "b\\\\"}},
      {"unclosed quote runs to the end", "p \"a b ", none, {"p", "a b "}},
      {"quoted program name", "\"C:\\x y\\p.exe\" GBK", none,
       {"C:\\x y\\p.exe", "GBK"}},
      {"empty line", "", none, {}},
      {"lead byte shields a blank", "p \x81 x", gbk, {"p", "\x81 x"}},
      {"same bytes without lead bytes", "p \x81 x", none, {"p", "\x81", "x"}},
      {"lead byte shields a quote", "p \x81\"a b\"", gbk,
       {"p", "\x81\"a", "b"}},
      {"same quote without lead bytes", "p \x81\"a b\"", none,
       {"p", "\x81" "a b"}},
      {"pairs counted from the lead byte", "p \x81\x81 \x81\x81\x81 x", gbk,
       {"p", "\x81\x81", "\x81\x81\x81 x"}},
      {"double-byte path in quotes", "p gbk \"\xD6\xD0 \xCE\xC4.xqf\"", gbk,
       {"p", "gbk", "\xD6\xD0 \xCE\xC4.xqf"}},
      {"lead byte at the end", "p \x81", gbk, {"p", "\x81"}},
  };
  // Each case is traced by name, so a failing row is reported with its label.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitCommandLine(c.line, c.leadBytes), c.expected);
  }
}

}  // namespace
}  // namespace pelorin
