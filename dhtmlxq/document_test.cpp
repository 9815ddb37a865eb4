/*
 * Tests the document writer against the exact bytes it sends to standard output, captured by
 * OutputCapture. Finish returns the text, and a capture built as a terminal also records the size
 * of each write. Each tag line is checked to go out as a single write and its value unescaped. The
 * tests cover the result words for every code, in and out of range, and the two digits of each
 * square, off-board codes included. They also check the head's line order, the lines it drops when
 * the header is empty, its digit-by-digit binit writes and the fixed tail.
 */
#include "dhtmlxq/document.h"

#include <gtest/gtest.h>

#include "testing/output_capture.h"

namespace pelorin {
namespace {

using namespace std::string_literals;
using testing::OutputCapture;

TEST(WriteTagTest, WritesOneLineAsOneWrite) {
  // A terminal capture records the size of each write, which is what lets the test count them.
  OutputCapture console(/*isTerminal=*/true);
  WriteTag("result", "\xBA\xEC\xCA\xA4");
  EXPECT_EQ(console.Written(),
            "[DhtmlXQ_result]\xBA\xEC\xCA\xA4[/DhtmlXQ_result]\r\n");
  // A single entry means the whole line, closing CR LF included, was one write.
  EXPECT_EQ(console.WriteSizes().size(), 1u);
}

TEST(WriteTagTest, ValueGoesOutUnchanged) {
  OutputCapture capture;
  // The "s" literal keeps the embedded NUL in the value; brackets, CR LF and NUL must all come out
  // as given.
  WriteTag("title", "[a]\r\n\0b"s);
  EXPECT_EQ(capture.Finish(), "[DhtmlXQ_title][a]\r\n\0b[/DhtmlXQ_title]\r\n"s);
}

TEST(ResultNameTest, MapsCodesAndCodePages) {
  struct Case { int32_t code; CodePage codePage; std::string_view expected; };
  // Beyond codes 1..4 on both pages, the cases check 0, -1 and 5 falling to the unknown word and
  // 1252 falling to the first row.
  const Case kCases[] = {
      {1, 936, "\xBA\xEC\xCA\xA4"}, {2, 936, "\xBA\xDA\xCA\xA4"},
      {3, 936, "\xBA\xCD\xC6\xE5"}, {4, 936, "\xCE\xB4\xD6\xAA"},
      {1, 950, "\xAC\xF5\xB3\xD3"}, {2, 950, "\xB6\xC2\xB3\xD3"},
      {3, 950, "\xA9\x4D\xB4\xD1"}, {4, 950, "\xA5\xBC\xAA\xBE"},
      {0, 936, "\xCE\xB4\xD6\xAA"}, {-1, 936, "\xCE\xB4\xD6\xAA"},
      {5, 950, "\xA5\xBC\xAA\xBE"}, {1, 1252, "\xBA\xEC\xCA\xA4"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ResultName(c.code, c.codePage), c.expected)
        << c.code << " " << c.codePage;
  }
}

TEST(SquareDigitsTest, WritesFileThenMirroredRank) {
  struct Case { uint8_t code; std::string_view expected; };
  // Code 9 is file 0, rank 9, so "00"; 45 is file 4, rank 5, so "44"; 90, 200 and 255 all give
  // "99".
  const Case kCases[] = {{0, "09"},  {9, "00"},  {44, "45"}, {45, "44"},
                         {80, "89"}, {89, "80"}, {90, "99"}, {200, "99"},
                         {255, "99"}};
  for (const Case& c : kCases) {
    const auto digits = SquareDigits(c.code);
    EXPECT_EQ(std::string_view(digits.data(), 2), c.expected) << int{c.code};
  }
}

TEST(WriteDocumentHeadTest, EmptyHeaderKeepsResultAndBinit) {
  GameRecord record;
  // Square 0 gives "09" and the other 31 squares, at 90, give "99" each, which is the 62 nines
  // expected.
  record.Squares.fill(90);
  record.Squares[0] = 0;
  record.ResultCode = 4;
  OutputCapture capture;
  WriteDocumentHead(record, 950);
  // Only the fixed lines and the result and binit lines are expected; empty header strings add no
  // tag lines.
  EXPECT_EQ(capture.Finish(),
            "[DhtmlXQ]\r\n"
            "[DhtmlXQ_ver]xiangqi_example_org_big5[/DhtmlXQ_ver]\r\n"
            "[DhtmlXQ_init]500,350[/DhtmlXQ_init]\r\n"
            "[DhtmlXQ_result]\xA5\xBC\xAA\xBE[/DhtmlXQ_result]\r\n"
            "[DhtmlXQ_binit]09" + std::string(62, '9') +
            "[/DhtmlXQ_binit]\r\n");
}

TEST(WriteDocumentHeadTest, HeaderTagsStandInTheirOrder) {
  GameRecord record;
  record.Title = "T";
  record.Event = "E";
  record.Date = "D";
  record.Place = "P";
  record.Red = "R";
  record.Black = "B";
  record.Remark = "M";
  record.Author = "A";
  record.ResultCode = 1;
  OutputCapture capture;
  WriteDocumentHead(record, 936);
  const Text& out = capture.Finish();
  const Text expectedStart =
      "[DhtmlXQ]\r\n"
      "[DhtmlXQ_ver]xiangqi_example_org[/DhtmlXQ_ver]\r\n"
      "[DhtmlXQ_init]500,350[/DhtmlXQ_init]\r\n"
      "[DhtmlXQ_title]T[/DhtmlXQ_title]\r\n"
      "[DhtmlXQ_event]E[/DhtmlXQ_event]\r\n"
      "[DhtmlXQ_date]D[/DhtmlXQ_date]\r\n"
      "[DhtmlXQ_place]P[/DhtmlXQ_place]\r\n"
      "[DhtmlXQ_red]R[/DhtmlXQ_red]\r\n"
      "[DhtmlXQ_black]B[/DhtmlXQ_black]\r\n"
      "[DhtmlXQ_result]\xBA\xEC\xCA\xA4[/DhtmlXQ_result]\r\n"
      "[DhtmlXQ_remark]M[/DhtmlXQ_remark]\r\n"
      "[DhtmlXQ_author]A[/DhtmlXQ_author]\r\n"
      "[DhtmlXQ_binit]";
  // Only the head up to the binit opening is compared, since the digits depend on the default
  // squares.
  EXPECT_EQ(out.substr(0, expectedStart.size()), expectedStart);
}

// On a console each write goes out at once: the binit digits one by one.
TEST(WriteDocumentHeadTest, BinitIsWrittenDigitByDigit) {
  GameRecord record;
  OutputCapture console(/*isTerminal=*/true);
  WriteDocumentHead(record, 936);
  const std::vector<size_t>& sizes = console.WriteSizes();
  // ver, frame, init, result, binit opening, 64 digits, binit closing.
  ASSERT_EQ(sizes.size(), 4u + 1 + 64 + 1);
  // Indices 5..68 are the 64 digits after the binit opening, and each must be a one-byte write.
  for (size_t i = 5; i < 69; ++i) EXPECT_EQ(sizes[i], 1u) << i;
}

TEST(WriteDocumentTailTest, WritesReferGeneratorAndFrame) {
  OutputCapture capture;
  WriteDocumentTail();
  // The tail does not depend on any record, so the whole output is compared.
  EXPECT_EQ(capture.Finish(),
            "[DhtmlXQ_refer]http%3A//xiangqi.example.org/%0D%0Ahttp%3A//"
            "xiangqi.example.org/vidod/dhtmlxq/frame.htm[/DhtmlXQ_refer]\r\n"
            "[DhtmlXQ_generator]pelorin.example.org[/DhtmlXQ_generator]\r\n"
            "[/DhtmlXQ]\r\n");
}

}  // namespace
}  // namespace pelorin
