/*
 * Builds random XQF games for tests by growing a tree of moves from a starting position and then
 * turning it into records. GameMaker fills FNodes with node 0 as the root. Line plays a main line
 * and, by chance, alternative lines from the same positions; PickMove chooses each move and
 * AddChild stores it, with or without a comment. Emit then walks the tree depth first, so each
 * move's whole continuation comes before its next sibling. Every choice comes from the caller's
 * generator, so a seed and options decide the game.
 */
#include "testing/random_game.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/board.h"
#include "testing/comment_samples.h"

namespace pelorin::testing {
namespace {

struct Node {
  pelorin::Move M;
  Text Comment;
  std::vector<size_t> Children;  // the line's own continuation first
};

class GameMaker {
 public:
  GameMaker(std::mt19937_64& random, const RandomGameOptions& options)
      : FRandom(random), FOptions(options) {}

  XqfGame Make();

 private:
  // Returns 0..below-1; below must be positive.
  int32_t Roll(int32_t below) {
    return static_cast<int32_t>(FRandom() % static_cast<uint64_t>(below));
  }
  bool Chance(int32_t percent) { return Roll(100) < percent; }
  Text Comment();
  // Plays a line of up to `length` moves after `parent`, `side` to move,
  // with alternatives nested `depth` deep.
  void Line(size_t parent, Board board, Side side, int32_t length,
            int32_t depth);
  // A random move of `side` that takes no king and is none of `taken`.
  bool PickMove(const Board& board, Side side,
                const std::vector<pelorin::Move>& taken, pelorin::Move& move);
  // A node for `move` after `parent`, its comment by chance; its number.
  size_t AddChild(size_t parent, pelorin::Move move);
  void Emit(size_t node, std::vector<XqfRecord>& records);

  std::mt19937_64& FRandom;
  const RandomGameOptions& FOptions;
  std::vector<Node> FNodes;
};

Text GameMaker::Comment() {
  const std::span<const std::string_view> sentences =
      SampleSentences(FOptions.CommentCodePage);
  const auto pick = [&] {
    return Text(sentences[static_cast<size_t>(
        Roll(static_cast<int32_t>(sentences.size())))]);
  };
  Text text = pick();
  // The first sentence is always there. Up to Roll(LongestComment) more follow, stopping at the
  // first 70% roll that fails, and half the time each is joined by CRLF.
  for (int32_t more = Roll(FOptions.LongestComment); more > 0 && Chance(70);
       --more) {
    text += (Chance(50) ? "\r\n" : "") + pick();
  }
  if (Chance(20))
    text += "\r\n";
  return text;
}

bool GameMaker::PickMove(const Board& board, Side side,
                         const std::vector<pelorin::Move>& taken,
                         pelorin::Move& move) {
  std::vector<pelorin::Move> moves;
  for (const pelorin::Move m : board.PseudoLegalMoves(side)) {
    const uint8_t target = board.PieceAt(m.To);
    // Moves onto a king are dropped, and so are moves already used from this position, so an
    // alternative never repeats a sibling.
    if (target != Board::kNone && KindOfPiece(target) == PieceKind::King) {
      continue;
    }
    if (std::find(taken.begin(), taken.end(), m) != taken.end())
      continue;
    moves.push_back(m);
  }
  if (moves.empty())
    return false;
  move = moves[static_cast<size_t>(Roll(static_cast<int32_t>(moves.size())))];
  return true;
}

// Returns the new node's index, which Line uses as the parent of the line's next move.
size_t GameMaker::AddChild(size_t parent, pelorin::Move move) {
  const size_t node = FNodes.size();
  FNodes.push_back(
      {move, Chance(FOptions.CommentPercent) ? Comment() : "", {}});
  FNodes[parent].Children.push_back(node);
  return node;
}

void GameMaker::Line(size_t parent, Board board, Side side, int32_t length,
                     int32_t depth) {
  for (int32_t i = 0; i < length; ++i) {
    std::vector<pelorin::Move> taken;
    pelorin::Move move;
    if (!PickMove(board, side, taken, move))
      return;
    taken.push_back(move);
    const size_t node = AddChild(parent, move);
    // Alternatives to this move, each a line of its own from the same
    // position; fewer the deeper they nest.
    while (depth < 3 && Chance(FOptions.VariationPercent / (depth + 1))) {
      pelorin::Move other;
      if (!PickMove(board, side, taken, other))
        break;
      taken.push_back(other);
      const size_t alternative = AddChild(parent, other);
      // The alternative is played on a copy, so the main move below still starts from the
      // unchanged position.
      Board after = board;
      after.Play(other);
      Line(alternative, after, Opponent(side), Roll(FOptions.LongestVariation),
           depth + 1);
    }
    board.Play(move);
    side = Opponent(side);
    parent = node;
  }
}

void GameMaker::Emit(size_t node, std::vector<XqfRecord>& records) {
  const std::vector<size_t>& children = FNodes[node].Children;
  for (size_t i = 0; i < children.size(); ++i) {
    const Node& child = FNodes[children[i]];
    XqfRecord r = Move(child.M.From, child.M.To, !child.Children.empty(),
                       i + 1 < children.size(), child.Comment);
    // Random low five bits leave the 0x80, 0x40 and 0x20 flag bits of newer versions untouched.
    r.ExtraFlags = static_cast<uint8_t>(FRandom() & 0x1F);
    r.Unused = static_cast<uint8_t>(FRandom());
    records.push_back(std::move(r));
    Emit(children[i], records);
  }
}

XqfGame GameMaker::Make() {
  XqfGame game;
  game.Version = FOptions.Version;
  game.MaskByte = static_cast<uint8_t>(FRandom());
  for (size_t i = 0; i < 4; ++i) {
    game.OrBytes[i] = static_cast<uint8_t>(FRandom());
    game.Seeds[i] = static_cast<uint8_t>(FRandom());
  }
  game.Result = static_cast<uint8_t>(Roll(5));
  // Node 0 is the root: a null move with its own optional comment, whose children are the first
  // moves.
  FNodes.push_back({{0, 0}, Chance(30) ? Comment() : "", {}});
  // The builder's squares are in the board's piece order.
  game.Squares = FOptions.Squares;
  // Red moves first nine times in ten.
  Line(0, Board(FOptions.Squares), Chance(90) ? Side::Red : Side::Black,
       FOptions.MainLine, 0);
  XqfRecord root =
      Move(0, 0, !FNodes[0].Children.empty(), false, FNodes[0].Comment);
  root.ExtraFlags = static_cast<uint8_t>(FRandom() & 0x1F);
  root.Unused = static_cast<uint8_t>(FRandom());
  game.Records.push_back(std::move(root));
  Emit(0, game.Records);
  return game;
}

}  // namespace

XqfGame RandomLegalGame(std::mt19937_64& random,
                        const RandomGameOptions& options) {
  return GameMaker(random, options).Make();
}

std::array<uint8_t, 32> RandomMaskText(std::mt19937_64& random) {
  std::array<uint8_t, 32> text{};
  // 0x20 plus 0..94 gives bytes 0x20 through 0x7E, all printable ASCII.
  for (uint8_t& b : text)
    b = static_cast<uint8_t>(0x20 + random() % 95);
  return text;
}

}  // namespace pelorin::testing
