/*
 * Tests judgements end to end. Each test builds an XQF image, damages it on purpose, runs the
 * whole conversion through ConvertBytes, and checks the stop, the counts and the line that
 * JudgementLine renders. The last test checks the rendering alone, on judgements made by hand.
 */
#include "xqf/judgement.h"

#include <gtest/gtest.h>

#include "app/conversion.h"
#include "testing/output_capture.h"
#include "testing/xqf_builder.h"

namespace pelorin {
namespace {

using namespace std::string_literals;
using testing::Move;
using testing::XqfGame;

// The capture is held for as long as the conversion runs.
Judgement Judge(const Text& image) {
  testing::OutputCapture capture;
  return ConvertBytes(image, 936);
}

// The opening of OpeningWithVariation: 12-42, 19-27, 10-22 on the main line
// and 77-47, 10-22 from the second ply.
XqfGame Opening(uint8_t version) {
  return testing::OpeningWithVariation(version);
}

TEST(JudgementTest, LegalGamesOfEveryVersionAreReadWhole) {
  for (int version = 10; version <= 18; ++version) {
    SCOPED_TRACE(version);
    const Judgement j = Judge(BuildXqf(Opening(static_cast<uint8_t>(version))));
    EXPECT_TRUE(j.Converted);
    EXPECT_EQ(j.Reading, MaskReading::Standard);
    EXPECT_EQ(j.Stop, GameStop::None);
    // There are six records: the root, three main-line moves and two variation moves. Branch 1
    // starts at node 4, which gives 3 plies and 5 moves.
    EXPECT_EQ(j.Plies, 3);
    EXPECT_EQ(j.Moves, 5);
    EXPECT_TRUE(j.MovesRead());
    EXPECT_EQ(JudgementLine(j), "converted");
  }
}

TEST(JudgementTest, FindsWhereTheGameStopsEarly) {
  struct Case {
    const char* name;
    uint8_t version;
    void (*damage)(XqfGame& game);
    GameStop stop;
    int32_t ply;
    int32_t node;
  };
  // A record's index is its node. In the variation case, 10-22 is the main line's move at ply 3,
  // for the first side; as the variation's first node it falls at ply 2, the other side's turn, so
  // it stops at node 4 but ply 2.
  const Case kCases[] = {
      {"no piece on the source", 18,
       [](XqfGame& g) { g.Records[3] = Move(44, 45, false, false); },
       GameStop::IllegalMove, 3, 3},
      {"a piece of the side not to move", 10,
       [](XqfGame& g) { g.Records[2] = Move(30, 31, true, true); },
       GameStop::IllegalMove, 2, 2},
      {"a horse moving as a rook", 12,
       [](XqfGame& g) { g.Records[3] = Move(10, 14, false, false); },
       GameStop::IllegalMove, 3, 3},
      {"a square off the board", 18,
       [](XqfGame& g) { g.Records[1] = Move(12, 95, true, false); },
       GameStop::IllegalMove, 1, 1},
      {"in the variation, from its parent's position", 18,
       [](XqfGame& g) { g.Records[4] = Move(10, 22, true, false); },
       GameStop::IllegalMove, 2, 4},
      {"the last move announces a next one", 18,
       [](XqfGame& g) { g.Records[5].HasNext = true; }, GameStop::FileEnds, 3,
       5},
      {"a comment length past the end", 18,
       [](XqfGame& g) {
         // Node 2's move stays legal; only its stored comment length reaches past the file.
         g.Records[2].Comment = "abc";
         g.Records[2].StoredLength = 100000;
       },
       GameStop::DamagedRecord, 2, 2},
      {"a negative comment length, version 1.0", 10,
       [](XqfGame& g) {
         // A negative length also counts as damage in an unkeyed version 1.0 file.
         g.Records[1].Comment = "abc";
         g.Records[1].StoredLength = -5;
       },
       GameStop::DamagedRecord, 1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    XqfGame game = Opening(c.version);
    c.damage(game);
    const Judgement j = Judge(BuildXqf(game));
    // Each damage still yields a document. Only the judgement records that the game stops early.
    EXPECT_TRUE(j.Converted);
    EXPECT_EQ(j.Stop, c.stop);
    EXPECT_EQ(j.StopPly, c.ply);
    EXPECT_EQ(j.StopNode, c.node);
    EXPECT_FALSE(j.MovesRead());
  }
}

TEST(JudgementTest, AnAlternativeToTheRootIsNoLegalMove) {
  // Records as a body read with the wrong mask gives them: the root has a
  // sibling, so a line starts before the first ply.
  for (const uint8_t version : {uint8_t{10}, uint8_t{18}}) {
    SCOPED_TRACE(version);
    XqfGame game;
    game.Version = version;
    // The first record has a next move and a sibling, so it gives the root an alternative, a line
    // that starts before ply 1.
    game.Records = {Move(0, 0, false, true), Move(12, 42, true, false),
                    Move(19, 27, false, false)};
    const Judgement j = Judge(BuildXqf(game));
    EXPECT_TRUE(j.Converted);
    EXPECT_FALSE(j.MovesRead());
  }
}

TEST(JudgementTest, AFileCutInsideTheGameEndsItEarly) {
  for (const uint8_t version : {uint8_t{10}, uint8_t{18}}) {
    SCOPED_TRACE(version);
    Text image = BuildXqf(Opening(version));
    // Version 1.0 records take 8 bytes, keyed ones 4: cut after the main
    // line's three moves, with its variation still to come.
    const size_t recordSize = version == 10 ? 8 : 4;
    // The root's comment "Opening" follows its record.
    testing::TruncateTo(image, 1024 + 8 + 7 + 3 * recordSize);
    // Cut after node 3, the main line is whole, so Plies is 3. The stop falls on node 3, the last
    // node read, and the missing variation is not counted.
    const Judgement j = Judge(image);
    EXPECT_EQ(j.Reading, MaskReading::Standard);
    EXPECT_EQ(j.Stop, GameStop::FileEnds);
    EXPECT_EQ(j.StopPly, 3);
    EXPECT_EQ(j.Plies, 3);
    EXPECT_EQ(JudgementLine(j),
              "stops early at ply 3: the file ends inside the game");
  }
}

TEST(JudgementTest, FilesThatAreNoGameSayWhy) {
  // Three headers are spoiled: 100 bytes is too short, byte 0 no longer holds the mark, and byte
  // 2, the version, becomes 19.
  Text shortFile(100, 'x');
  Text noMark = BuildXqf(Opening(18));
  testing::SetByte(noMark, 0, 'Y');
  Text badVersion = BuildXqf(Opening(18));
  testing::SetByte(badVersion, 2, 19);
  struct Case {
    const char* name;
    Text image;
    const char* line;
  };
  const Case kCases[] = {
      {"too short", shortFile, "not an XQF game file: shorter than 496 bytes"},
      {"no mark", noMark,
       "not an XQF game file: it does not start with the XQF mark"},
      {"version 1.9", badVersion,
       "not an XQF game file: version 1.9 is not one of 1.0 to 1.8"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Judgement j = Judge(c.image);
    EXPECT_FALSE(j.Converted);
    EXPECT_FALSE(j.MovesRead());
    EXPECT_EQ(JudgementLine(j), c.line);
  }
}

TEST(JudgementLineTest, SaysEachOutcomeInPlainWords) {
  const auto judged = [](MaskReading reading, GameStop stop, int32_t ply,
                         int32_t node) {
    Judgement j;
    j.Converted = true;
    j.Reading = reading;
    j.Stop = stop;
    j.StopPly = ply;
    j.StopNode = node;
    return j;
  };
  struct Case {
    Judgement judgement;
    const char* line;
  };
  // Recovered reads as plain "converted", like Standard. Unrecovered outranks a stop. A damaged
  // record shows its ply and its node separately, 9 and 12.
  const Case kCases[] = {
      {judged(MaskReading::Recovered, GameStop::None, 0, 0), "converted"},
      {judged(MaskReading::Learned, GameStop::None, 0, 0),
       "converted; moves read with a mask learned from the other files"},
      {judged(MaskReading::Unrecovered, GameStop::IllegalMove, 1, 1),
       "moves unreadable: do not post this document; export the game again "
       "from the editor it came from"},
      {judged(MaskReading::Standard, GameStop::IllegalMove, 47, 47),
       "stops early at ply 47: move 47 is not legal in its position; the "
       "file may be damaged from there"},
      {judged(MaskReading::Learned, GameStop::DamagedRecord, 9, 12),
       "stops early at ply 9: record 12 is damaged"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(JudgementLine(c.judgement), c.line);
  }
}

}  // namespace
}  // namespace pelorin
