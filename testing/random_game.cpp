#include "testing/random_game.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/board.h"

namespace pelorin::testing {
namespace {

// Comments about the game, GBK and Big5.
constexpr std::string_view kGbkSentences[] = {
    "\xBA\xEC\xB7\xBD\xCF\xC8\xCA\xD6\xD5\xBC\xD3\xC5",
    "\xBA\xDA\xB7\xBD\xD3\xA6\xD2\xD4\xC2\xED\x38\xBD\xF8\x37\xCE\xAA\xD2\xCB",
    "\xB4\xCB\xD7\xC5\xCA\xA7\xCE\xF3\xA3\xAC\xBA\xDA\xB7\xBD\xD0\xCE\xCA\xC6"
    "\xD7\xAA\xC1\xD3",
    "\xCB\xAB\xB7\xBD\xBE\xF9\xCA\xC6",
    "\xD6\xD0\xC5\xDA\xB6\xD4\xC6\xC1\xB7\xE7\xC2\xED\xCA\xC7\xB3\xA3\xBC\xFB"
    "\xB2\xBC\xBE\xD6",
    "\xBA\xEC\xB7\xBD\xC6\xFA\xD7\xD3\xC7\xC0\xB9\xA5\xA3\xAC\xB9\xA5\xCA\xC6"
    "\xC1\xE8\xC0\xF7",
    "\xBA\xDA\xB7\xBD\xCE\xC8\xBD\xA1\xA3\xAC\xB7\xC0\xCA\xD8\xD1\xCF\xC3\xDC",
    "\xD2\xD4\xCF\xC2\xBA\xEC\xB7\xBD\xCA\xA4\xB6\xA8",
    "\xB4\xCB\xCA\xB1\xD7\xDF\xB3\xB5\xD2\xBB\xC6\xBD\xB6\xFE\xB8\xFC\xBA\xC3",
    "\xBA\xCD\xC6\xE5",
};
constexpr std::string_view kBig5Sentences[] = {
    "\xAC\xF5\xA4\xE8\xA5\xFD\xA4\xE2\xA6\xFB\xC0\x75",
    "\xB6\xC2\xA4\xE8\xC0\xB3\xA5\x48\xB0\xA8\x38\xB6\x69\x37\xAC\xB0\xA9\x79",
    "\xA6\xB9\xB5\xDB\xA5\xA2\xBB\x7E\xA1\x41\xB6\xC2\xA4\xE8\xA7\xCE\xB6\xD5"
    "\xC2\xE0\xA6\x48",
    "\xC2\xF9\xA4\xE8\xA7\xA1\xB6\xD5",
    "\xA4\xA4\xAC\xB6\xB9\xEF\xAB\xCC\xAD\xB7\xB0\xA8\xAC\x4F\xB1\x60\xA8\xA3"
    "\xA7\x47\xA7\xBD",
    "\xAC\xF5\xA4\xE8\xB1\xF3\xA4\x6C\xB7\x6D\xA7\xF0\xA1\x41\xA7\xF0\xB6\xD5"
    "\xAD\xE2\xBC\x46",
    "\xB6\xC2\xA4\xE8\xC3\xAD\xB0\xB7\xA1\x41\xA8\xBE\xA6\x75\xC4\x59\xB1\x4B",
    "\xA5\x48\xA4\x55\xAC\xF5\xA4\xE8\xB3\xD3\xA9\x77",
    "\xA6\xB9\xAE\xC9\xA8\xAB\xA8\xAE\xA4\x40\xA5\xAD\xA4\x47\xA7\xF3\xA6\x6E",
    "\xA9\x4D\xB4\xD1",
};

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
  void Emit(size_t node, std::vector<XqfRecord>& records);

  std::mt19937_64& FRandom;
  const RandomGameOptions& FOptions;
  std::vector<Node> FNodes;
};

Text GameMaker::Comment() {
  const bool big5 = FOptions.CommentCodePage == 950;
  const auto pick = [&] {
    return Text(big5 ? kBig5Sentences[Roll(10)] : kGbkSentences[Roll(10)]);
  };
  Text text = pick();
  while (Chance(30)) text += (Chance(50) ? "\r\n" : "") + pick();
  if (Chance(20)) text += "\r\n";
  return text;
}

bool GameMaker::PickMove(const Board& board, Side side,
                         const std::vector<pelorin::Move>& taken,
                         pelorin::Move& move) {
  std::vector<pelorin::Move> moves;
  for (const pelorin::Move m : board.PseudoLegalMoves(side)) {
    const uint8_t target = board.PieceAt(m.To);
    if (target != Board::kNone && KindOfPiece(target) == PieceKind::King) {
      continue;
    }
    if (std::find(taken.begin(), taken.end(), m) != taken.end()) continue;
    moves.push_back(m);
  }
  if (moves.empty()) return false;
  move = moves[static_cast<size_t>(Roll(static_cast<int32_t>(moves.size())))];
  return true;
}

void GameMaker::Line(size_t parent, Board board, Side side, int32_t length,
                     int32_t depth) {
  for (int32_t i = 0; i < length; ++i) {
    std::vector<pelorin::Move> taken;
    pelorin::Move move;
    if (!PickMove(board, side, taken, move)) return;
    taken.push_back(move);
    const size_t node = FNodes.size();
    FNodes.push_back({move, Chance(FOptions.CommentPercent) ? Comment() : "",
                      {}});
    FNodes[parent].Children.push_back(node);
    // Alternatives to this move, each a line of its own from the same
    // position; fewer the deeper they nest.
    while (depth < 3 && Chance(FOptions.VariationPercent / (depth + 1))) {
      pelorin::Move other;
      if (!PickMove(board, side, taken, other)) break;
      taken.push_back(other);
      const size_t alternative = FNodes.size();
      FNodes.push_back(
          {other, Chance(FOptions.CommentPercent) ? Comment() : "", {}});
      FNodes[parent].Children.push_back(alternative);
      Board after = board;
      after.Play(other);
      Line(alternative, after, Opponent(side),
           Roll(FOptions.LongestVariation), depth + 1);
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
  FNodes.push_back({{0, 0}, Chance(30) ? Comment() : "", {}});
  // The builder's opening squares are in the board's piece order.
  std::array<uint8_t, 32> points{};
  std::copy(kStartSquares.begin(), kStartSquares.end(), points.begin());
  Line(0, Board(points), Chance(90) ? Side::Red : Side::Black,
       FOptions.MainLine, 0);
  XqfRecord root = Move(0, 0, !FNodes[0].Children.empty(), false,
                        FNodes[0].Comment);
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
  for (uint8_t& b : text) b = static_cast<uint8_t>(0x20 + random() % 95);
  return text;
}

}  // namespace pelorin::testing
