/*
 * Checks the argument helpers: which code words choose a code page, which bytes are trimmed from a
 * path, how the platform's full path resolves dots, and that an over-long expanded path throws
 * with the limit in its message.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "platform/platform.h"

namespace pelorin {
namespace {

using namespace std::string_literals;

TEST(CodePageOfWordTest, AcceptsGbkAndBig5InAnyCase) {
  struct Case { Text word; std::optional<CodePage> expected; };
  // The word must match exactly after upper-casing, so a blank, a trailing NUL or another spelling
  // of the same code page gives no code page.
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
  // 0xE1 stays, and '{' and '`', the bytes just past each end of a..z, stay too.
  EXPECT_EQ(UpperCaseAscii("a\xE1z{`"), "A\xE1Z{`");
}

TEST(TrimPathArgumentTest, DropsControlsAndBlanksAtBothEnds) {
  EXPECT_EQ(TrimPathArgument(" \t a b.xqf \r\n"), "a b.xqf");
  // The s suffix keeps the leading NUL inside the string, and the 0x20 at the end is trimmed like
  // any control byte.
  EXPECT_EQ(TrimPathArgument("\0\x01x\x20"s), "x");
  // Bytes above 0x7F are not trimmed, so a path that starts or ends with a double-byte character
  // keeps it.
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
  // One slash plus limit letters expands to limit+1 bytes, one past the limit.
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
