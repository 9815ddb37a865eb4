#include "app/command_line.h"

#include <gtest/gtest.h>

#include "app/exceptions.h"
#include "app/platform.h"

namespace pelorin {
namespace {

using namespace std::string_literals;

TEST(SplitCommandLineTest, SplitsAtBlanksOutsideQuotes) {
  const ByteSet gbk = ByteSet::Range(0x81, 0xFE);
  const ByteSet none;
  struct Case {
    const char* name;
    Text line;
    const ByteSet& leadBytes;
    std::vector<Text> expected;
  };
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
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitCommandLine(c.line, c.leadBytes), c.expected);
  }
}

TEST(CodePageOfWordTest, AcceptsGbkAndBig5InAnyCase) {
  struct Case { Text word; std::optional<CodePage> expected; };
  const Case kCases[] = {
      {"GBK", 936},  {"gbk", 936},   {"Gbk", 936},   {"gBk", 936},
      {"BIG5", 950}, {"big5", 950},  {"Big5", 950},  {"bIG5", 950},
      {"GB2312", {}}, {"BIG-5", {}}, {"CP936", {}},  {"936", {}},
      {"GBK ", {}},  {" GBK", {}},   {"", {}},       {"GBK\0"s, {}},
      {"\xE7" "BK", {}},  // only a..z are upper-cased
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(CodePageOfWord(c.word), c.expected);
  }
  EXPECT_EQ(UpperCaseAscii("a\xE1z{`"), "A\xE1Z{`");
}

TEST(TrimPathArgumentTest, DropsControlsAndBlanksAtBothEnds) {
  EXPECT_EQ(TrimPathArgument(" \t a b.xqf \r\n"), "a b.xqf");
  EXPECT_EQ(TrimPathArgument("\0\x01x\x20"s), "x");
  EXPECT_EQ(TrimPathArgument("\xA1x\xA1"), "\xA1x\xA1");
  EXPECT_EQ(TrimPathArgument("   "), "");
}

TEST(FullPathTest, ResolvesDotsAgainstTheWorkingDirectory) {
#ifndef _WIN32
  struct Case { Text path; Text expected; };
  const Case kCases[] = {
      {"/a/b/../c", "/a/c"},
      {"/a/./b//c", "/a/b/c"},
      {"/../..", "/"},
      {"/a/b/", "/a/b/"},
      {"/a/b/.", "/a/b"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(platform::FullPath(c.path), c.expected) << c.path;
  }
  const std::optional<Text> relative = platform::FullPath("x/../y.xqf");
  ASSERT_TRUE(relative.has_value());
  EXPECT_EQ(relative->front(), '/');
  EXPECT_EQ(relative->substr(relative->size() - 6), "/y.xqf");
#endif
}

TEST(ExpandSourcePathTest, RefusesPathsPastTheLimit) {
  const size_t limit = platform::MaxFullPathLength();
  const Text longPath = "/" + Text(limit, 'a');
  try {
    ExpandSourcePath(longPath);
    FAIL() << "no exception";
  } catch (const EPathTooLong& e) {
    EXPECT_NE(e.Message().find(std::to_string(limit)), Text::npos);
  }
}

}  // namespace
}  // namespace pelorin
