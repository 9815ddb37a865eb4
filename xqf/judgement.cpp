/*
 * Judges how far a converted game holds. JudgeGame copies the header's reading facts, counts the
 * moves and the main-line plies, replays every node to find the first illegal move, and sets the
 * stop from that, the tree's first damaged record, or a file that ends inside the game.
 * JudgeFailure puts a failed check into words, and JudgementLine renders either kind of judgement
 * as one line.
 */
#include "xqf/judgement.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "rules/board.h"
#include "xqf/header.h"

namespace pelorin {
namespace {

// A move on the line in play, kept with what Board::Play returned for it so that Board::Undo can
// take the move back when the line is cut.
struct LineMove {
  Move M;
  uint8_t Captured;
};

// Replays the moves in file order. The nodes of a branch follow its
// parent's nodes up to the branch's first ply, so the line in play is cut
// back to that ply whenever a branch opens.
class Replay {
 public:
  explicit Replay(const GameRecord& record) : FBoard(record.Squares) {}

  // Plays the move of the node at `ply`; false when it is not pseudo-legal
  // in its position, the side to move being the other one than at the ply
  // before.
  bool Play(int32_t ply, Move move) {
    if (ply < 1)
      return false;  // an alternative to the root
    // Cuts the line back to ply - 1 moves. With a main line of three plies, a branch opening at
    // ply 2 undoes plies 3 and 2 and leaves the board after ply 1.
    while (static_cast<int32_t>(FLine.size()) > ply - 1) {
      FBoard.Undo(FLine.back().M, FLine.back().Captured);
      FLine.pop_back();
    }
    // A node that lies more than one ply past the line's end has no position to be played in.
    if (static_cast<int32_t>(FLine.size()) != ply - 1)
      return false;
    // The side that moves first is taken from the piece on the first move's source. If that square
    // is empty or past the board, no side can be fixed.
    if (FFirst < 0) {
      if (move.From >= kPointCount ||
          FBoard.PieceAt(move.From) == Board::kNone) {
        return false;
      }
      FFirst = static_cast<int>(SideOfPiece(FBoard.PieceAt(move.From)));
    }
    const auto first = static_cast<Side>(FFirst);
    // Odd plies belong to the first side: plies 1 and 3 go to it, and ply 2 goes to the other
    // side.
    const Side side = (ply & 1) != 0 ? first : Opponent(first);
    if (!FBoard.IsPseudoLegal(move, side))
      return false;
    FLine.push_back({move, FBoard.Play(move)});
    return true;
  }

 private:
  Board FBoard;
  std::vector<LineMove> FLine;
  int FFirst = -1;  // the side that moved first, once known
};

// The first node, in file order, whose move is not legal, or -1.
int32_t FirstIllegalNode(const GameRecord& record, const MoveTree& tree) {
  Replay replay(record);
  // The walk starts at node 1, because the root at node 0 carries no move.
  MoveTree::SquareWalk walk = tree.WalkSquares(1);
  int32_t illegal = -1;
  for (int32_t b = 0; b < tree.BranchCount() && illegal < 0; ++b) {
    // Branch 0 starts at the root, so its replay begins one node later, with the ply advanced by
    // the same amount.
    int32_t node = std::max(tree.FirstNode(b), 1);
    int32_t ply = tree.FirstPly(b) + (node - tree.FirstNode(b));
    // Each node gives two square bytes, from and to. Node and ply are captured by reference, so
    // they keep counting if Take hands the squares over in several spans.
    walk.Take(tree.FirstNode(b + 1) - node, [&](std::span<const uint8_t> s) {
      for (size_t i = 0; i + 1 < s.size() && illegal < 0; i += 2) {
        if (!replay.Play(ply, Move{s[i], s[i + 1]}))
          illegal = node;
        ++node;
        ++ply;
      }
    });
  }
  return illegal;
}

Text Number(int32_t n) {
  return std::to_string(n);
}

}  // namespace

Judgement JudgeGame(const GameRecord& record, const MoveTree& tree) {
  Judgement judgement;
  judgement.Converted = true;
  judgement.Reading = record.Reading;
  judgement.Evidence = record.Evidence;
  judgement.CommentsGuessed = record.CommentsGuessed;
  judgement.Dependence = record.Dependence;
  const int32_t nodes = tree.NodeCount();
  // The root is not a move. The test opening of six records gives 5 moves, and its variation
  // starting at node 4 leaves 3 main-line plies.
  judgement.Moves = nodes > 0 ? nodes - 1 : 0;
  const int32_t mainEnd = tree.BranchCount() > 1 ? tree.FirstNode(1) : nodes;
  judgement.Plies = mainEnd > 0 ? mainEnd - 1 : 0;
  const int32_t illegal = FirstIllegalNode(record, tree);
  const int32_t damaged = tree.FirstDamagedNode();
  // A damaged record at or before the first illegal node is the stop that gets named, and it wins
  // a tie.
  if (damaged >= 0 && (illegal < 0 || damaged <= illegal)) {
    judgement.Stop = GameStop::DamagedRecord;
    judgement.StopNode = damaged;
  } else if (illegal >= 0) {
    judgement.Stop = GameStop::IllegalMove;
    judgement.StopNode = illegal;
  } else if (tree.EndedInsideGame()) {
    judgement.Stop = GameStop::FileEnds;
    // The game stops at the last node that was read.
    judgement.StopNode = nodes > 0 ? nodes - 1 : 0;
  }
  // Evidence from a game that stops early is not offered to the pool.
  if (judgement.Stop != GameStop::None)
    judgement.Evidence.reset();
  // Node 0 is the root, which has no ply, so StopPly stays 0 there.
  if (judgement.Stop != GameStop::None && judgement.StopNode > 0) {
    judgement.StopPly = tree.NodePly(judgement.StopNode);
  }
  return judgement;
}

Judgement JudgeFailure(std::string_view check, uint8_t version) {
  Judgement judgement;
  if (check == kSizeMessage) {
    judgement.Failure = "not an XQF game file: shorter than 496 bytes";
  } else if (check == kMagicMessage) {
    judgement.Failure =
        "not an XQF game file: it does not start with the XQF mark";
  } else if (check == kVersionMessage) {
    // The version byte holds two digits, so 19 reads as 1.9.
    judgement.Failure = "not an XQF game file: version " +
                        Number(version / 10) + "." + Number(version % 10) +
                        " is not one of 1.0 to 1.8";
  } else {
    // Any other check or reading error is passed on after this prefix.
    judgement.Failure = "could not be read: ";
    judgement.Failure += check;
  }
  return judgement;
}

Text JudgementLine(const Judgement& judgement) {
  if (!judgement.Converted)
    return judgement.Failure;
  // Unreadable moves are reported ahead of any stop the judgement holds.
  if (judgement.Reading == MaskReading::Unrecovered) {
    return "moves unreadable: do not post this document; export the game "
           "again from the editor it came from";
  }
  const Text ply = Number(judgement.StopPly);
  switch (judgement.Stop) {
    case GameStop::IllegalMove:
      return "stops early at ply " + ply + ": move " + ply +
             " is not legal in its position; the file may be damaged from "
             "there";
    case GameStop::FileEnds:
      return "stops early at ply " + ply + ": the file ends inside the game";
    case GameStop::DamagedRecord:
      return "stops early at ply " + ply + ": record " +
             Number(judgement.StopNode) + " is damaged";
    case GameStop::None:
      break;
  }
  // The learned mask is mentioned only when the game runs to its end.
  if (judgement.Reading == MaskReading::Learned) {
    return "converted; moves read with a mask learned from the other files";
  }
  return "converted";
}

}  // namespace pelorin
