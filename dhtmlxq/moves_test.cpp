#include "dhtmlxq/moves.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/output_capture.h"
#include "testing/xqf_builder.h"

namespace pelorin {
namespace {

using namespace std::string_literals;
using testing::OutputCapture;
using testing::XqfGame;
using testing::Move;
using testing::XqfRecord;

MoveTree TreeOf(std::vector<XqfRecord> records) {
  XqfGame game;
  game.Version = 10;
  game.Records = std::move(records);
  const Text image = testing::BuildXqf(game);
  TMemoryStream file = testing::ToStream(image);
  GameRecord record;
  record.Version = 10;
  return ReadMoveTree(file, record, 936);
}

Text MovesOf(const MoveTree& tree) {
  OutputCapture capture;
  WriteDocumentMoves(tree);
  return capture.Finish();
}

TEST(MoveDigitsTest, HasNoSpecialFormOffTheBoard) {
  struct Case { uint8_t code; std::string_view expected; };
  const Case kCases[] = {{0, "09"},  {9, "00"},  {12, "17"}, {42, "47"},
                         {89, "80"}, {90, "99"}, {95, "94"},
                         {100, "\x3A\x39"}, {255, "\x49\x34"}};
  for (const Case& c : kCases) {
    const auto digits = MoveDigits(c.code);
    EXPECT_EQ(std::string_view(digits.data(), 2), c.expected) << int{c.code};
  }
}

TEST(TagNamesTest, FormatBranchPlyAndNumber) {
  EXPECT_EQ(MoveTagText(1, 3, 2), "DhtmlXQ_move_1_3_2]");
  EXPECT_EQ(MoveTagText(0, 12, 1365), "DhtmlXQ_move_0_12_1365]");
  EXPECT_EQ(MoveTagText(-1, 0, 1), "DhtmlXQ_move_-1_0_1]");
  EXPECT_EQ(MoveTagText(INT32_MIN, INT32_MAX, 10),
            "DhtmlXQ_move_-2147483648_2147483647_10]");
  EXPECT_EQ(CommentTagName(7, INT32_MAX, INT32_MIN),
            "comment2147483647_-2147483648");
  EXPECT_EQ(CommentTagName(3, 0, 3), "comment3");
  EXPECT_EQ(CommentTagName(0, 0, 0), "comment0");
  EXPECT_EQ(CommentTagName(40, 2, 6), "comment2_6");
}

TEST(TagNamesTest, NumbersAtEveryDigitCountBoundary) {
  // 0, then 9, 10, 11, 99, 100, 101 and so on up to the largest int32_t,
  // each against its decimal text, and each negated.
  std::vector<int64_t> values = {0, INT32_MAX};
  for (int64_t power = 10; power <= INT32_MAX; power *= 10) {
    for (const int64_t v : {power - 1, power, power + 1}) values.push_back(v);
  }
  for (const int64_t v : values) {
    for (const int64_t signedValue : {v, -v}) {
      const auto n = static_cast<int32_t>(signedValue);
      const std::string digits = std::to_string(n);
      EXPECT_EQ(CommentTagName(n, 0, 0), "comment" + digits);
      EXPECT_EQ(MoveTagText(n, n, n),
                "DhtmlXQ_move_" + digits + "_" + digits + "_" + digits + "]");
    }
  }
}

TEST(WriteDocumentMovesTest, WorkedExample) {
  const MoveTree tree = TreeOf(testing::OpeningWithVariation(10).Records);
  EXPECT_EQ(MovesOf(tree),
            "[DhtmlXQ_movelist]174710221927[/DhtmlXQ_movelist]\r\n"
            "[DhtmlXQ_move_0_2_1]72421927[/DhtmlXQ_move_0_2_1]\r\n"
            "[DhtmlXQ_comment0]Opening[/DhtmlXQ_comment0]\r\n"
            "[DhtmlXQ_comment1_2]Quiet||reply[/DhtmlXQ_comment1_2]\r\n");
}

TEST(WriteDocumentMovesTest, SmallTrees) {
  struct Case { const char* name; std::vector<XqfRecord> records; Text expected; };
  const Case kCases[] = {
      {"no node", {}, ""},
      {"root only, its squares never written", {Move(55, 66, false, false)}, ""},
      {"root comment without moves", {Move(0, 0, false, false, "c")},
       "[DhtmlXQ_comment0]c[/DhtmlXQ_comment0]\r\n"},
      {"main line only",
       {Move(0, 0, true, false), Move(12, 42, true, false, "[x]\ry\r"),
        Move(200, 90, false, false)},
       "[DhtmlXQ_movelist]1747D999[/DhtmlXQ_movelist]\r\n"
       "[DhtmlXQ_comment1][x]\ry[/DhtmlXQ_comment1]\r\n"},
      {"root alternative, empty main line",
       {Move(0, 0, false, true), Move(12, 42, false, false)},
       "[DhtmlXQ_movelist][/DhtmlXQ_movelist]\r\n"
       "[DhtmlXQ_move_0_0_1]1747[/DhtmlXQ_move_0_0_1]\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MovesOf(TreeOf(c.records)), c.expected);
  }
}

TEST(WriteDocumentMovesTest, VariationsFollowBranchOrder) {
  // Alternatives at plies 1 and 3 of the main line; a sub-variation in
  // branch 2; comments on main-line move 3 and on branch 3's second move.
  const MoveTree tree = TreeOf({
      Move(0, 0, true, false),      // 0 root
      Move(1, 1, true, true),       // 1 ply 1, announces branch 2
      Move(2, 2, true, false),      // 2 ply 2
      Move(3, 3, false, true, "m"), // 3 ply 3, announces branch 1
      Move(4, 4, false, false),     // 4 branch 1, ply 3
      Move(5, 5, true, false),      // 5 branch 2, ply 1
      Move(6, 6, false, true),      // 6 ply 2, announces branch 3
      Move(7, 7, true, false),      // 7 branch 3, ply 2
      Move(8, 8, false, false, "v"),// 8 ply 3
  });
  EXPECT_EQ(MovesOf(tree),
            "[DhtmlXQ_movelist]080807070606[/DhtmlXQ_movelist]\r\n"
            "[DhtmlXQ_move_0_3_1]0505[/DhtmlXQ_move_0_3_1]\r\n"
            "[DhtmlXQ_move_0_1_2]04040303[/DhtmlXQ_move_0_1_2]\r\n"
            "[DhtmlXQ_move_2_2_3]02020101[/DhtmlXQ_move_2_2_3]\r\n"
            "[DhtmlXQ_comment3]m[/DhtmlXQ_comment3]\r\n"
            "[DhtmlXQ_comment3_3]v[/DhtmlXQ_comment3_3]\r\n");
}

// A main line longer than the writer's runs and the output buffer.
TEST(WriteDocumentMovesTest, LongMainLine) {
  std::vector<XqfRecord> records = {Move(0, 0, true, false)};
  Text expected = "[DhtmlXQ_movelist]";
  for (int i = 0; i < 300; ++i) {
    const auto from = static_cast<uint8_t>(i % 90);
    const auto to = static_cast<uint8_t>((i * 7) % 90);
    records.push_back(Move(from, to, i < 299, false));
    for (const uint8_t code : {from, to}) {
      expected += static_cast<char>('0' + code / 10);
      expected += static_cast<char>('9' - code % 10);
    }
  }
  expected += "[/DhtmlXQ_movelist]\r\n";
  EXPECT_EQ(MovesOf(TreeOf(records)), expected);
}

// On a console: one write per move character and per tag piece group.
TEST(WriteDocumentMovesTest, PiecesPerWrite) {
  const MoveTree tree = TreeOf({Move(0, 0, true, false), Move(12, 42, true, true),
                                Move(19, 27, false, false),
                                Move(77, 47, false, false)});
  OutputCapture console(/*isTerminal=*/true);
  WriteDocumentMoves(tree);
  const std::vector<size_t> expected = {
      18, 1, 1, 1, 1, 1, 1, 1, 1, 21,  // movelist with two moves
      20, 1, 1, 1, 1, 23};             // "[" + tag, one move, "[/" + tag + CR LF
  EXPECT_EQ(console.WriteSizes(), expected);
}

// A main line of two moves and, as alternatives to its first move, lines of
// the given lengths (each at least 1).
MoveTree TreeWithLines(const std::vector<int>& lengths) {
  std::vector<XqfRecord> records = {Move(0, 0, true, false),
                                    Move(12, 42, true, !lengths.empty()),
                                    Move(19, 27, false, false)};
  for (size_t k = 0; k < lengths.size(); ++k) {
    const bool more = k + 1 < lengths.size();
    for (int i = 0; i < lengths[k]; ++i) {
      records.push_back(Move(static_cast<uint8_t>((k * 7 + i) % 90),
                             static_cast<uint8_t>((k + i * 3) % 90),
                             i + 1 < lengths[k], i == 0 && more));
    }
  }
  return TreeOf(records);
}

// The move lines written one WriteOut at a time, as the rules for pieces per
// write lay them down: what the writer must match byte for byte, in the
// bytes written and in what a failed write leaves behind.
void WriteMovesOneByOne(const MoveTree& tree) {
  int32_t cursor = 2;
  const auto moves = [&](int32_t count) {
    for (int32_t i = 0; i < 2 * count; ++i) {
      const uint8_t square =
          tree.NodeSquares(cursor / 2)[static_cast<size_t>(cursor % 2)];
      for (const char digit : MoveDigits(square)) WriteOut(digit);
      ++cursor;
    }
  };
  WriteOut(std::string_view("[DhtmlXQ_movelist]"));
  moves(tree.FirstNode(1) - 1);
  WriteOut(std::string_view("[/DhtmlXQ_movelist]\r\n"));
  for (int32_t b = 1; b < tree.BranchCount(); ++b) {
    const Text tag = MoveTagText(tree.ParentBranch(b), tree.FirstPly(b), b);
    WriteOut('[', tag);
    moves(tree.FirstNode(b + 1) - tree.FirstNode(b));
    WriteOut(std::string_view("[/"), tag, std::string_view("\r\n"));
  }
}

// `lead` bytes, then `write`, on a file whose write number `failing` (from
// 0) fails.
template <typename Write>
testing::WriteOutcome RunFailing(size_t lead, size_t failing, Write write) {
  return testing::OutcomeOfWrites(false, failing, 1, lead, write);
}

TEST(WriteDocumentMovesTest, FailedWritesLeaveWhatOneWriteAtATimeWould) {
  // Lines short enough to be formatted in one go (up to and past eight
  // moves) and one longer than the output buffer; every byte of each line
  // fills the buffer for some number of lead bytes.
  const MoveTree tree = TreeWithLines({1, 2, 3, 5, 8, 9, 12, 30});
  for (size_t lead = 0; lead < kStdOutBufferSize; ++lead) {
    for (size_t failing = 0; failing < 8; ++failing) {
      SCOPED_TRACE(::testing::Message() << lead << " " << failing);
      const testing::WriteOutcome expected =
          RunFailing(lead, failing, [&] { WriteMovesOneByOne(tree); });
      ASSERT_EQ(RunFailing(lead, failing, [&] { WriteDocumentMoves(tree); }),
                expected);
    }
  }
  // With no failure, too.
  EXPECT_EQ(RunFailing(5, SIZE_MAX, [&] { WriteDocumentMoves(tree); }),
            RunFailing(5, SIZE_MAX, [&] { WriteMovesOneByOne(tree); }));
}

}  // namespace
}  // namespace pelorin
