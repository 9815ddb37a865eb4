/*
 * Tests DecodeXqfHeader and ReadHeaderText against images made by the test builder or written byte
 * by byte. The cases cover the order of the validity checks and their exact messages, and square
 * decoding across versions 1.0 to 1.8. They also cover clamping of the result code, and text
 * reading with length cuts, dangling lead bytes and trimming. A final case checks that body
 * unmasking leaves the header bytes as stored. Decode routes everything the decoder writes through
 * an OutputCapture, so a test can assert the message or that nothing was written.
 */
#include "xqf/header.h"

#include <gtest/gtest.h>

#include "testing/output_capture.h"
#include "testing/xqf_builder.h"

namespace pelorin {
namespace {

using namespace std::string_literals;
using testing::BuildXqf;
using testing::OutputCapture;
using testing::ToStream;
using testing::XqfGame;

// Decodes `image`; `output` receives what was written.
std::optional<GameRecord> Decode(const Text& image, Text* output = nullptr,
                                 CodePage codePage = 936) {
  // The capture must exist before decoding so that the error message written by DecodeXqfHeader is
  // caught.
  OutputCapture capture;
  TMemoryStream file = ToStream(image);
  std::optional<GameRecord> record = DecodeXqfHeader(file, codePage);
  if (output != nullptr) *output = capture.Finish();
  return record;
}

TEST(DecodeXqfHeaderTest, ChecksSizeMagicAndVersionInOrder) {
  Text valid = BuildXqf(XqfGame{});
  // 496 is kMinXqfSize, so this is the smallest image that passes, and dropping one byte makes it
  // too small.
  valid.resize(496);
  struct Case { const char* name; Text image; std::string_view message; };
  Text small = valid.substr(0, 495);
  Text lower = valid;
  lower[0] = 'x';
  lower[1] = 'q';
  Text badQ = valid;
  badQ[1] = 'q';
  const auto withVersion = [&](uint8_t v) {
    Text image = valid;
    image[2] = static_cast<char>(v);
    return image;
  };
  // Each image fails only the check it names, except "small and not XQ", which fails both size and
  // magic and shows that size is reported first.
  const Case kCases[] = {
      {"495 bytes, even with XQ", small, kSizeMessage},
      {"empty", "", kSizeMessage},
      {"small and not XQ", Text(100, 'A'), kSizeMessage},
      {"lower case magic", lower, kMagicMessage},
      {"second magic byte", badQ, kMagicMessage},
      {"version 9", withVersion(9), kVersionMessage},
      {"version 19", withVersion(19), kVersionMessage},
      {"version 255", withVersion(255), kVersionMessage},
      {"version 0", withVersion(0), kVersionMessage},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Text output;
    EXPECT_FALSE(Decode(c.image, &output).has_value());
    EXPECT_EQ(output, c.message);
  }
  // Both version bounds pass and write nothing.
  for (const uint8_t v : {uint8_t{10}, uint8_t{18}}) {
    Text output;
    EXPECT_TRUE(Decode(withVersion(v), &output).has_value());
    EXPECT_EQ(output, "");
  }
}

class HeaderVersionTest : public ::testing::TestWithParam<int> {};

// The squares come back as built, whatever the version does to them.
TEST_P(HeaderVersionTest, SquaresAndResultRoundTrip) {
  XqfGame game;
  game.Version = static_cast<uint8_t>(GetParam());
  for (size_t i = 0; i < 32; ++i) {
    // Values 3, 10, 17, …; one is set to 200, off the board, since decoding is plain byte
    // arithmetic and must carry any value back.
    game.Squares[i] = static_cast<uint8_t>(i * 7 + 3);
  }
  game.Squares[5] = 200;  // off the board
  game.Result = 3;
  const std::optional<GameRecord> record = Decode(BuildXqf(game));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->Version, game.Version);
  EXPECT_EQ(record->Squares, game.Squares);
  EXPECT_EQ(record->ResultCode, 3);
}

// Range excludes its end, so versions 10 to 18 are covered.
INSTANTIATE_TEST_SUITE_P(AllVersions, HeaderVersionTest,
                         ::testing::Range(10, 19));

// Raw header bytes, so that the per-version rules are checked against the
// file layout and not against the builder.
TEST(DecodeXqfHeaderTest, SquaresFollowTheVersionRules) {
  // Bytes 16 to 47 hold 100 plus their index, so each decoded square shows which stored byte it
  // came from.
  Text image(496, '\0');
  image[0] = 'X';
  image[1] = 'Q';
  for (size_t i = 0; i < 32; ++i) image[16 + i] = static_cast<char>(100 + i);
  image[13] = static_cast<char>(0x9C);  // PositionKey 0x2C
  struct Case { uint8_t version; size_t square; uint8_t expected; };
  // Versions 10 and 11 read the unrotated slot, and 11 subtracts the key. Versions 12 and 18
  // rotate by 255 - 0x2C = 211; for square 31, (31 + 211) % 32 = 18.
  const Case kCases[] = {
      {10, 0, 108},                          // slot 8, no key
      {10, 9, 110},                          // slot 10
      {10, 11, 115},                         // slot 15
      {10, 16, 116},                         // slot 16
      {11, 0, 108 - 0x2C},                   // keyed, not rotated
      {12, 0, uint8_t(100 + 27 - 0x2C)},     // slot (8 + 211) % 32 = 27
      {18, 31, uint8_t(100 + 18 - 0x2C)},    // slot (31 + 211) % 32 = 18
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.version));
    image[2] = static_cast<char>(c.version);
    const std::optional<GameRecord> record = Decode(image);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->Squares[c.square], c.expected) << c.square;
  }
  // A zero byte 13 gives no keys, yet a rotation of 255.
  image[13] = 0;
  // With rotation 255, slot 8 reads (8 + 255) % 32 = 7 and slot 0 reads 255 % 32 = 31.
  image[2] = 12;
  const std::optional<GameRecord> record = Decode(image);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->Squares[0], 100 + 7);   // slot 8 reads byte 16 + 7
  EXPECT_EQ(record->Squares[8], 100 + 31);  // slot 0 reads byte 16 + 31
}

TEST(DecodeXqfHeaderTest, ResultCodeIsOneToFour) {
  struct Case { uint8_t stored; int32_t expected; };
  // Only 1 to 4 survive; 0, 5 and 255 become 4.
  const Case kCases[] = {{0, 4}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4},
                         {255, 4}};
  for (const Case& c : kCases) {
    XqfGame game;
    game.Result = c.stored;
    EXPECT_EQ(Decode(BuildXqf(game))->ResultCode, c.expected)
        << static_cast<int>(c.stored);
  }
}

TEST(ReadHeaderTextTest, CutsDropsDanglingLeadAndTrims) {
  struct Case {
    const char* name; int32_t offset; int32_t maxLength; uint8_t stored;
    Text bytes; CodePage codePage; Text expected;
  };
  // 62 ASCII bytes, then a double-byte code page 936 character, whose lead is byte 63 and trail
  // byte 64.
  const Text chinese63 = Text(62, 'a') + "\xD6\xD0";  // 63rd byte is a lead
  // "cut after a trail" stores 16, which is clamped to 15; the 15th byte is the trail, so both
  // bytes stay. "lead below the maximum" reads only 10 bytes, so the lead is never checked. Under
  // 1252 the same kind of ending stays.
  const Case kCases[] = {
      {"empty", 272, 15, 0, "abc", 936, ""},
      {"plain", 272, 15, 3, "abc", 936, "abc"},
      {"length 255 reads 15", 272, 15, 255, Text(20, 'd'), 936, Text(15, 'd')},
      {"title 200 reads 63", 80, 63, 200, Text(70, 't'), 936, Text(63, 't')},
      {"cut on a lead byte", 80, 63, 70, chinese63 + "xxxxx", 936,
       Text(62, 'a')},
      {"exactly 63 with lead", 80, 63, 63, chinese63, 936, Text(62, 'a')},
      {"cut after a trail", 272, 15, 16, "abcdefghijklm\xD6\xD0", 936,
       "abcdefghijklm\xD6\xD0"},
      {"lead below the maximum stays", 272, 15, 10, "abcdefghi\xD6", 936,
       "abcdefghi\xD6"},
      {"lead under 1252 stays", 272, 15, 15, "abcdefghijklmn\xD6", 1252,
       "abcdefghijklmn\xD6"},
      {"trailing blanks and nul", 288, 15, 8, "ab \t\0\0\r\n"s, 936, "ab"},
      {"only blanks", 288, 15, 4, "    ", 936, ""},
      {"brackets and crlf stay", 288, 15, 6, "[a]\r\nb", 936, "[a]\r\nb"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // 1024 bytes holds offset + 1 + maxLength for every case, as ReadHeaderText requires.
    Text image(1024, '\0');
    image[static_cast<size_t>(c.offset)] = static_cast<char>(c.stored);
    image.replace(static_cast<size_t>(c.offset) + 1, c.bytes.size(), c.bytes);
    TMemoryStream file = ToStream(image);
    EXPECT_EQ(ReadHeaderText(file, c.offset, c.maxLength, c.codePage),
              c.expected);
  }
}

TEST(DecodeXqfHeaderTest, FillsEveryTextField) {
  XqfGame game;
  // "t0" to "t7" follow the order of kHeaderTextTable.
  for (size_t i = 0; i < 8; ++i) game.Texts[i] = "t" + std::to_string(i);
  const std::optional<GameRecord> r = Decode(BuildXqf(game));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Title, "t0");
  EXPECT_EQ(r->Event, "t1");
  EXPECT_EQ(r->Date, "t2");
  EXPECT_EQ(r->Place, "t3");
  EXPECT_EQ(r->Red, "t4");
  EXPECT_EQ(r->Black, "t5");
  EXPECT_EQ(r->Remark, "t6");
  EXPECT_EQ(r->Author, "t7");
}

// The unmasking touches only the body: a 1.3 file shorter than 1024 bytes
// decodes, and the header of a masked file reads as stored.
TEST(DecodeXqfHeaderTest, UnmaskingLeavesTheHeaderAlone) {
  XqfGame game;
  game.Version = 13;
  game.Texts[0] = "Title";
  Text image = BuildXqf(game);
  // 600 bytes is above the 496-byte minimum but below 1024, so a 1.3 file this short must still
  // decode.
  image.resize(600);
  const std::optional<GameRecord> r = Decode(image);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Title, "Title");
  EXPECT_EQ(r->Squares, testing::kStartSquares);
}

}  // namespace
}  // namespace pelorin
