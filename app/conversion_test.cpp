#include "app/conversion.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "testing/output_capture.h"
#include "testing/xqf_builder.h"

namespace pelorin {
namespace {

using namespace std::string_literals;
using testing::OutputCapture;

Text Convert(const Text& image, CodePage codePage) {
  OutputCapture capture;
  ConvertBytes(image, codePage);
  return capture.Finish();
}

const char kStartBinit[] =
    "8979695949392919097717866646260600102030405060708012720323436383";

Text ExpectedDocument(std::string_view ver, std::string_view result) {
  return "[DhtmlXQ]\r\n"
         "[DhtmlXQ_ver]" + Text(ver) + "[/DhtmlXQ_ver]\r\n"
         "[DhtmlXQ_init]500,350[/DhtmlXQ_init]\r\n"
         "[DhtmlXQ_result]" + Text(result) + "[/DhtmlXQ_result]\r\n"
         "[DhtmlXQ_binit]" + kStartBinit + "[/DhtmlXQ_binit]\r\n"
         "[DhtmlXQ_movelist]174710221927[/DhtmlXQ_movelist]\r\n"
         "[DhtmlXQ_move_0_2_1]72421927[/DhtmlXQ_move_0_2_1]\r\n"
         "[DhtmlXQ_comment0]Opening[/DhtmlXQ_comment0]\r\n"
         "[DhtmlXQ_comment1_2]Quiet||reply[/DhtmlXQ_comment1_2]\r\n"
         "[DhtmlXQ_refer]http%3A//xiangqi.example.org/%0D%0Ahttp%3A//"
         "xiangqi.example.org/vidod/dhtmlxq/frame.htm[/DhtmlXQ_refer]\r\n"
         "[DhtmlXQ_generator]pelorin.example.org[/DhtmlXQ_generator]\r\n"
         "[/DhtmlXQ]\r\n";
}

class ConversionVersionTest : public ::testing::TestWithParam<int> {};

TEST_P(ConversionVersionTest, WorkedExampleInBothCodePages) {
  const Text image =
      testing::BuildXqf(testing::OpeningWithVariation(
          static_cast<uint8_t>(GetParam())));
  EXPECT_EQ(Convert(image, 936),
            ExpectedDocument("xiangqi_example_org", "\xCE\xB4\xD6\xAA"));
  EXPECT_EQ(Convert(image, 950),
            ExpectedDocument("xiangqi_example_org_big5", "\xA5\xBC\xAA\xBE"));
}

INSTANTIATE_TEST_SUITE_P(AllVersions, ConversionVersionTest,
                         ::testing::Range(10, 19));

TEST(ConvertBytesTest, FailedCheckWritesOnlyItsMessage) {
  EXPECT_EQ(Convert("XQ", 936), "**Error**: File Size less than 496 byte.\r\n");
  EXPECT_EQ(Convert(Text(496, 'x'), 936),
            "**Error**: This File is not XQF file.\r\n");
}

// A root record that announces an alternative makes a branch at ply 0,
// before any move: judged as a move that is not legal, never replayed.
TEST(ConvertBytesTest, AnAlternativeToTheRootIsNotLegal) {
  testing::XqfGame game;
  game.Version = 12;  // no body mask
  testing::XqfRecord root;
  root.HasNext = true;
  root.HasSibling = true;
  game.Records = {root, testing::Move(72, 42, false, false),
                  testing::Move(79, 67, false, false)};
  OutputCapture capture;
  const Judgement judgement = ConvertBytes(testing::BuildXqf(game), 936);
  EXPECT_NE(capture.Finish().find("[DhtmlXQ_move_0_0_1]"), Text::npos);
  EXPECT_TRUE(judgement.Converted);
  EXPECT_EQ(judgement.Stop, GameStop::IllegalMove);
  EXPECT_EQ(judgement.StopPly, 0);
  EXPECT_EQ(judgement.StopNode, 2);
}

// A write failure in the middle of the document: what was written stays,
// and the error line follows it.
TEST(ConvertBytesTest, WriteFailureEndsTheDocumentWithAnErrorLine) {
  const Text image = testing::BuildXqf(testing::OpeningWithVariation(18));
  OutputCapture console(/*isTerminal=*/true);
  console.FailWritesAfter(3, 5);
  EXPECT_THROW(ConvertBytes(image, 936), Exception);  // the line fails too
  EXPECT_EQ(console.Written(),
            "[DhtmlXQ]\r\n[DhtmlXQ_ver]xiangqi_example_org[/DhtmlXQ_ver]\r\n"
            "[DhtmlXQ_init]500,350[/DhtmlXQ_init]\r\n");

  // On a pipe the second block fails; the error line waits in the buffer
  // and goes out with the final write.
  Text document;
  {
    OutputCapture whole;
    ConvertBytes(image, 936);
    document = whole.Finish();
  }
  OutputCapture pipe;
  pipe.FailWritesAfter(1, 32, 1);
  ConvertBytes(image, 936);
  EXPECT_EQ(pipe.Finish(),
            document.substr(0, 128) + "**Error**: I/O error 32\r\n");
}

// The root announces an alternative: its record is read as a move at ply 0,
// which has no position to be played from.
TEST(ConvertBytesTest, AlternativeToTheRootStopsTheGame) {
  testing::XqfGame game;
  game.Records = {testing::Move(0, 0, false, true),
                  testing::Move(12, 42, false, false)};
  OutputCapture capture;
  const Judgement judgement = ConvertBytes(testing::BuildXqf(game), 936);
  EXPECT_EQ(judgement.Stop, GameStop::IllegalMove);
  EXPECT_EQ(judgement.StopNode, 1);
}

TEST(WriteErrorLineTest, FramesTheMessage) {
  OutputCapture capture;
  WriteErrorLine("");
  WriteErrorLine("Stream read error");
  EXPECT_EQ(capture.Finish(),
            "**Error**: \r\n**Error**: Stream read error\r\n");
}

TEST(LastChanceReportTest, NamesClassModuleAddressAndMessage) {
  const void* address = reinterpret_cast<const void*>(uintptr_t{0x401A2B});
  struct Case { const char* message; Text expected; };
  const Case kCases[] = {
      {"I/O error 5", "Exception EInOutError in module Pelorin at "
                      "0000000000401A2B.\r\nI/O error 5.\r\n\r\n"},
      {"Disk full.", "Exception EInOutError in module Pelorin at "
                     "0000000000401A2B.\r\nDisk full.\r\n\r\n"},
      {"", "Exception EInOutError in module Pelorin at "
           "0000000000401A2B.\r\n\r\n\r\n"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(LastChanceReport("EInOutError", address, c.message, "Pelorin"),
              c.expected);
  }
}

// On a console every write goes out at once: when the usage text and then
// the error line both fail, the failure leaves the main sequence.
TEST(RunMainSequenceTest, FailingErrorLineEscapesOnAConsole) {
  OutputCapture console(/*isTerminal=*/true);
  console.FailWritesAfter(0, 5, 2);
  EXPECT_THROW(RunMainSequence({}), EInOutError);
  EXPECT_EQ(console.WriteSizes().size(), 2u);

  // One failed write only: the error line follows on the next write.
  OutputCapture again(/*isTerminal=*/true);
  again.FailWritesAfter(0, 32, 1);  // 5 has a text of its own on Windows
  RunMainSequence({"GBK"});
  EXPECT_EQ(again.Written(), "**Error**: I/O error 32\r\n");
}

}  // namespace
}  // namespace pelorin
