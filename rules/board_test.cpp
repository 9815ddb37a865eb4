/*
 * Checks Board against hand-made positions: move counts and a two-ply count from the opening, a
 * table of single moves that IsPseudoLegal accepts or refuses, Targets agreeing with
 * PseudoLegalMoves, and Play and Undo round trips. BoardOf builds each position from a few
 * placements and leaves every other piece off the board. The local constants give piece order
 * numbers, so each case reads as a piece plus a point, with points written as file * 10 + rank (31
 * is file 3, rank 1).
 */
#include "rules/board.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace pelorin {
namespace {

// Pieces by their order number; every other piece off the board.
struct Placement {
  // Piece is an order number 0..31 in the piece order of rules/board.h; Point is file * 10 + rank,
  // or 90 and above for off the board.
  int32_t Piece;
  uint8_t Point;
};

// Every piece starts at 0xFF, off the board, and each placement is written over it in turn, so a
// piece listed twice ends on its last point.
Board BoardOf(std::initializer_list<Placement> placements) {
  std::array<uint8_t, kPieceCount> points;
  points.fill(0xFF);
  for (const Placement& p : placements) {
    points[static_cast<size_t>(p.Piece)] = p.Point;
  }
  return Board(points);
}

// Piece order numbers used below (Red; Black adds 16).
constexpr int32_t kRook = 0, kHorse = 1, kElephant = 2, kAdvisor = 3, kKing = 4,
                  kCannon = 9, kPawn = 11;
// Adding kBlack to a Red order number gives Black's piece of the same kind, as kBlack + kPawn = 27
// for Black's first pawn.
constexpr int32_t kBlack = 16;

// Counts the positions reached after exactly `depth` plies, the sides taking turns and each trying
// every pseudo-legal move; depth 0 counts the position itself as 1. Check is never tested, so
// moves that leave a king attacked are counted too.
int32_t PerftCount(Board& board, Side side, int32_t depth) {
  if (depth == 0)
    return 1;
  int32_t count = 0;
  // The move list is built once per call, before any Play, so playing and undoing inside the loop
  // cannot change which moves are tried.
  for (const Move move : board.PseudoLegalMoves(side)) {
    const uint8_t captured = board.Play(move);
    count += PerftCount(board, Opponent(side), depth - 1);
    // Undo must run before the next move so every sibling starts from the same position; a skipped
    // Undo would fail the equality check after the count.
    board.Undo(move, captured);
  }
  return count;
}

TEST(BoardTest, OpeningPositionOffersFortyFourMovesToEachSide) {
  Board board(kOpeningPoints);
  EXPECT_EQ(board.PseudoLegalMoves(Side::Red).size(), 44u);
  EXPECT_EQ(board.PseudoLegalMoves(Side::Black).size(), 44u);
  // Two plies: the 1920 legal replies plus 6 that only check ignores: after
  // a cannon takes a horse, an elephant or advisor that steps aside opens
  // the cannon's line to Black's king.
  Board copy = board;
  // The count runs on a copy, which leaves the untouched board to compare against afterwards.
  EXPECT_EQ(PerftCount(copy, Side::Red, 2), 1926);
  EXPECT_EQ(copy, board);  // Play and Undo leave the board as it was
}

// Each case is a one- to four-piece position, one move and the side to move. The horse on 10 (file
// 1, rank 0) reaches 22 through leg point 11 and 31 through leg point 20, so a piece on 11 blocks
// only the first.
TEST(BoardTest, EachPieceKeepsItsOwnRule) {
  struct Case {
    const char* name;
    Board board;
    Move move;
    Side side;
    bool legal;
  };
  // Ranks count from Red's side for both colours, so a Black pawn goes forward from 6 to 5 and is
  // past the river on rank 4, and a Black elephant going from 25 to 3 leaves ranks 5..9.
  const Case kCases[] = {
      // Rook: straight, never through a piece.
      {"rook along a file", BoardOf({{kRook, 0}}), {0, 9}, Side::Red, true},
      {"rook along a rank", BoardOf({{kRook, 0}}), {0, 80}, Side::Red, true},
      {"rook diagonally", BoardOf({{kRook, 0}}), {0, 11}, Side::Red, false},
      {"rook through a piece",
       BoardOf({{kRook, 0}, {kPawn, 3}}),
       {0, 5},
       Side::Red,
       false},
      {"rook takes the first piece",
       BoardOf({{kRook, 0}, {kBlack + kPawn, 3}}),
       {0, 3},
       Side::Red,
       true},
      {"rook onto its own piece",
       BoardOf({{kRook, 0}, {kPawn, 3}}),
       {0, 3},
       Side::Red,
       false},
      // Horse: one straight and one diagonal, the leg point empty.
      {"horse", BoardOf({{kHorse, 10}}), {10, 22}, Side::Red, true},
      {"horse, long leg sideways",
       BoardOf({{kHorse, 10}}),
       {10, 31},
       Side::Red,
       true},
      {"horse with its leg held",
       BoardOf({{kHorse, 10}, {kBlack + kPawn, 11}}),
       {10, 22},
       Side::Red,
       false},
      {"horse, other leg free",
       BoardOf({{kHorse, 10}, {kBlack + kPawn, 11}}),
       {10, 31},
       Side::Red,
       true},
      {"horse sideways leg held",
       BoardOf({{kHorse, 10}, {kPawn, 20}}),
       {10, 31},
       Side::Red,
       false},
      {"horse straight", BoardOf({{kHorse, 10}}), {10, 12}, Side::Red, false},
      // Elephant: two diagonally, eye empty, own half only.
      {"elephant", BoardOf({{kElephant, 20}}), {20, 42}, Side::Red, true},
      {"elephant with its eye blocked",
       BoardOf({{kElephant, 20}, {kBlack + kPawn, 31}}),
       {20, 42},
       Side::Red,
       false},
      {"elephant across the river",
       BoardOf({{kElephant, 24}}),
       {24, 46},
       Side::Red,
       false},
      {"black elephant on its half",
       BoardOf({{kBlack + kElephant, 29}}),
       {29, 47},
       Side::Black,
       true},
      {"black elephant across the river",
       BoardOf({{kBlack + kElephant, 25}}),
       {25, 3},
       Side::Black,
       false},
      // Advisor and king: inside the palace.
      {"advisor to the centre",
       BoardOf({{kAdvisor, 30}}),
       {30, 41},
       Side::Red,
       true},
      {"advisor out of the palace",
       BoardOf({{kAdvisor, 32}}),
       {32, 23},
       Side::Red,
       false},
      {"advisor straight",
       BoardOf({{kAdvisor, 41}}),
       {41, 42},
       Side::Red,
       false},
      {"king one step", BoardOf({{kKing, 40}}), {40, 41}, Side::Red, true},
      {"king out of the palace",
       BoardOf({{kKing, 32}}),
       {32, 22},
       Side::Red,
       false},
      {"king two steps", BoardOf({{kKing, 40}}), {40, 42}, Side::Red, false},
      {"black king in its palace",
       BoardOf({{kBlack + kKing, 49}}),
       {49, 48},
       Side::Black,
       true},
      {"black king leaves its palace",
       BoardOf({{kBlack + kKing, 47}}),
       {47, 46},
       Side::Black,
       false},
      // Cannon: slides to empty points, captures over exactly one screen.
      {"cannon slides", BoardOf({{kCannon, 12}}), {12, 16}, Side::Red, true},
      {"cannon captures over a screen",
       BoardOf({{kCannon, 12}, {kPawn, 14}, {kBlack + kRook, 19}}),
       {12, 19},
       Side::Red,
       true},
      {"cannon captures without a screen",
       BoardOf({{kCannon, 12}, {kBlack + kRook, 19}}),
       {12, 19},
       Side::Red,
       false},
      {"cannon captures over two screens",
       BoardOf(
           {{kCannon, 12}, {kPawn, 14}, {kPawn + 1, 15}, {kBlack + kRook, 19}}),
       {12, 19},
       Side::Red,
       false},
      {"cannon slides over a screen",
       BoardOf({{kCannon, 12}, {kPawn, 14}}),
       {12, 16},
       Side::Red,
       false},
      // Pawn: forward, and sideways once across the river; never back.
      {"pawn forward", BoardOf({{kPawn, 3}}), {3, 4}, Side::Red, true},
      {"pawn sideways at home",
       BoardOf({{kPawn, 23}}),
       {23, 33},
       Side::Red,
       false},
      {"pawn sideways across the river",
       BoardOf({{kPawn, 25}}),
       {25, 35},
       Side::Red,
       true},
      {"pawn back", BoardOf({{kPawn, 25}}), {25, 24}, Side::Red, false},
      {"black pawn forward",
       BoardOf({{kBlack + kPawn, 6}}),
       {6, 5},
       Side::Black,
       true},
      {"black pawn sideways across the river",
       BoardOf({{kBlack + kPawn, 4}}),
       {4, 14},
       Side::Black,
       true},
      {"black pawn sideways at home",
       BoardOf({{kBlack + kPawn, 6}}),
       {6, 16},
       Side::Black,
       false},
      // Whose move it is, and points off the board.
      {"the other side's piece",
       BoardOf({{kRook, 0}}),
       {0, 1},
       Side::Black,
       false},
      {"an empty point", BoardOf({{kRook, 0}}), {1, 2}, Side::Red, false},
      {"to a point off the board",
       BoardOf({{kRook, 0}}),
       {0, 90},
       Side::Red,
       false},
      {"from a point off the board",
       BoardOf({{kRook, 0}}),
       {200, 0},
       Side::Red,
       false},
  };
  // SCOPED_TRACE attaches the case name to any failure, since the expectation alone shows only
  // true against false.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.board.IsPseudoLegal(c.move, c.side), c.legal);
  }
}

// Asking Targets about all 90 points for one side must yield exactly the moves PseudoLegalMoves
// lists, with none missing, none extra and none twice.
TEST(BoardTest, TargetsAreThePseudoLegalMovesOfOnePiece) {
  // Every piece of both sides, in the opening and in a middle game position
  // with pieces across the river.
  Board opening(kOpeningPoints);
  // Red's pawn on 56 and cannon on 47 and Black's pawn on 34 and cannon on 40 stand beyond their
  // river; the pieces not listed are off the board.
  Board middle = BoardOf({{kRook, 44},
                          {kHorse, 35},
                          {kElephant, 24},
                          {kAdvisor, 41},
                          {kKing, 30},
                          {kCannon, 47},
                          {kPawn, 56},
                          {kBlack + kKing, 48},
                          {kBlack + kPawn, 34},
                          {kBlack + kCannon, 40},
                          {kBlack + kRook, 4}});
  for (const Board* board : {&opening, &middle}) {
    for (const Side side : {Side::Red, Side::Black}) {
      std::vector<Move> fromTargets;
      for (int32_t from = 0; from < kPointCount; ++from) {
        std::array<uint8_t, Board::kMaxTargets> to{};
        // Points without a piece of `side` give 0, so looping over every point collects each
        // piece's moves once.
        const int32_t n = board->Targets(static_cast<uint8_t>(from), side, to);
        for (int32_t i = 0; i < n; ++i) {
          fromTargets.push_back(
              {static_cast<uint8_t>(from), to[static_cast<size_t>(i)]});
        }
      }
      std::vector<Move> all = board->PseudoLegalMoves(side);
      // Orders by From and then by To. Both lists are sorted with it because PseudoLegalMoves
      // fixes only the order of the moving pieces, and Targets states no order.
      const auto order = [](Move a, Move b) {
        return a.From != b.From ? a.From < b.From : a.To < b.To;
      };
      std::sort(fromTargets.begin(), fromTargets.end(), order);
      std::sort(all.begin(), all.end(), order);
      EXPECT_EQ(fromTargets, all);
    }
  }
}

// The Black pawn on 3 is captured, so Play returns its number 27; Undo then puts back both the
// rook and that pawn, which the equality over all 90 points confirms.
TEST(BoardTest, PlayCapturesAndUndoRestores) {
  Board board = BoardOf({{kRook, 0}, {kBlack + kPawn, 3}});
  const Board before = board;
  const uint8_t captured = board.Play({0, 3});
  EXPECT_EQ(captured, kBlack + kPawn);
  EXPECT_EQ(board.PieceAt(3), kRook);
  EXPECT_EQ(board.PieceAt(0), Board::kNone);
  board.Undo({0, 3}, captured);
  EXPECT_EQ(board, before);
}

}  // namespace
}  // namespace pelorin
