// Writes random games of pseudo-legal moves (rules/board.h) in Chinese move
// notation, one game a line, for the comment model's generator
// (text/make_comment_model.py reads text/comment_words/notation.txt).
//
//   make_notation [--games N] [--random N] > text/comment_words/notation.txt
//
// Red's moves name files with the numerals 一..九 counted from Red's right,
// Black's with the full-width digits １..９ or, in one game of three, the
// ASCII digits, counted from Black's right. A piece that shares its file with
// another of its kind is named by its place instead: 前车, 后马, 中兵. A
// game ends when a king is taken, when a side has no move, or after 20 to 160
// moves of either side. UTF-8, simplified characters; --games defaults to 100,
// --random is the start value of the random choices (default 1): the same
// values give the same bytes.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "rules/board.h"

namespace {

using pelorin::Board;
using pelorin::Move;
using pelorin::PieceKind;
using pelorin::Side;

constexpr std::array<std::string_view, 9> kRedNumbers = {
    "一", "二", "三", "四", "五", "六", "七", "八", "九"};
constexpr std::array<std::string_view, 9> kFullWidthDigits = {
    "１", "２", "３", "４", "５", "６", "７", "８", "９"};
constexpr std::array<std::string_view, 9> kAsciiDigits = {
    "1", "2", "3", "4", "5", "6", "7", "8", "9"};

// Names in PieceKind order: rook, horse, elephant, advisor, king, cannon,
// pawn.
constexpr std::array<std::string_view, 7> kRedNames = {"车", "马", "相", "仕",
                                                       "帅", "炮", "兵"};
constexpr std::array<std::string_view, 7> kBlackNames = {"车", "马", "象", "士",
                                                         "将", "炮", "卒"};

int32_t FileOf(int32_t point) {
  return point / 10;
}
int32_t RankOf(int32_t point) {
  return point % 10;
}

// The number of a 1-based count or file in the notation of `side`.
std::string_view Number(Side side, int32_t n, bool asciiDigits) {
  const auto index = static_cast<size_t>(n - 1);
  if (side == Side::Red)
    return kRedNumbers[index];
  return asciiDigits ? kAsciiDigits[index] : kFullWidthDigits[index];
}

// A file (0 from Red's left) as its mover counts it, from its own right.
int32_t FileNumber(Side side, int32_t file) {
  return side == Side::Red ? 9 - file : file + 1;
}

bool MovesStraight(PieceKind kind) {
  return kind == PieceKind::Rook || kind == PieceKind::Cannon ||
         kind == PieceKind::King || kind == PieceKind::Pawn;
}

std::string Notation(const Board& board, Move move, Side side,
                     bool asciiDigits) {
  const uint8_t piece = board.PieceAt(move.From);
  const PieceKind kind = pelorin::KindOfPiece(piece);
  const std::string_view name =
      (side == Side::Red ? kRedNames : kBlackNames)[static_cast<size_t>(kind)];
  const int32_t file = FileOf(move.From);
  // Pieces of the same kind and side on the file, and how many stand ahead
  // of this one as its side looks.
  int32_t same = 0, ahead = 0;
  for (int32_t rank = 0; rank < 10; ++rank) {
    const uint8_t other = board.PieceAt(file * 10 + rank);
    if (other == Board::kNone || pelorin::SideOfPiece(other) != side ||
        pelorin::KindOfPiece(other) != kind) {
      continue;
    }
    ++same;
    const bool isAhead =
        side == Side::Red ? rank > RankOf(move.From) : rank < RankOf(move.From);
    ahead += isAhead;
  }
  std::string text;
  const bool byPlace =
      same >= 2 && kind != PieceKind::Elephant && kind != PieceKind::Advisor;
  if (!byPlace) {
    text += name;
    text += Number(side, FileNumber(side, file), asciiDigits);
  } else if (same == 2 || (same == 3 && ahead != 1)) {
    text += ahead == 0 ? "前" : "后";
    text += name;
  } else if (same == 3) {
    text += "中";
    text += name;
  } else {
    text += Number(side, ahead + 1, asciiDigits);
    text += name;
  }
  const int32_t forward =
      (RankOf(move.To) - RankOf(move.From)) * (side == Side::Red ? 1 : -1);
  if (forward == 0) {
    text += "平";
    text += Number(side, FileNumber(side, FileOf(move.To)), asciiDigits);
    return text;
  }
  text += forward > 0 ? "进" : "退";
  text += MovesStraight(kind)
              ? Number(side, forward > 0 ? forward : -forward, asciiDigits)
              : Number(side, FileNumber(side, FileOf(move.To)), asciiDigits);
  return text;
}

bool ParseCount(const char* text, uint64_t& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t games = 100, start = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    uint64_t* target = word == "--games"    ? &games
                       : word == "--random" ? &start
                                            : nullptr;
    if (target == nullptr || i + 1 >= argc || !ParseCount(argv[++i], *target)) {
      std::fprintf(stderr, "usage: make_notation [--games N] [--random N]\n");
      return 2;
    }
  }
  // mt19937_64's numbers are fixed by the standard; taking them modulo a
  // small count keeps them the same on every platform.
  std::mt19937_64 random(start);
  for (uint64_t g = 0; g < games; ++g) {
    Board board(pelorin::kOpeningPoints);
    const bool asciiDigits = g % 3 == 2;
    const uint64_t plies = 20 + random() % 141;
    Side side = Side::Red;
    std::string line;
    for (uint64_t ply = 0; ply < plies; ++ply) {
      const std::vector<Move> moves = board.PseudoLegalMoves(side);
      if (moves.empty())
        break;
      const Move move = moves[static_cast<size_t>(random() % moves.size())];
      if (!line.empty())
        line += ' ';
      line += Notation(board, move, side, asciiDigits);
      const uint8_t taken = board.Play(move);
      if (taken != Board::kNone &&
          pelorin::KindOfPiece(taken) == PieceKind::King) {
        break;
      }
      side = pelorin::Opponent(side);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return 0;
}
