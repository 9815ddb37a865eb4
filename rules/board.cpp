#include "rules/board.h"

#include <cstdlib>

namespace pelorin {
namespace {

constexpr std::array<PieceKind, 16> kKindOfSlot = {
    PieceKind::Rook,    PieceKind::Horse,   PieceKind::Elephant,
    PieceKind::Advisor, PieceKind::King,    PieceKind::Advisor,
    PieceKind::Elephant, PieceKind::Horse,  PieceKind::Rook,
    PieceKind::Cannon,  PieceKind::Cannon,  PieceKind::Pawn,
    PieceKind::Pawn,    PieceKind::Pawn,    PieceKind::Pawn,
    PieceKind::Pawn};

int32_t FileOf(int32_t point) { return point / 10; }
int32_t RankOf(int32_t point) { return point % 10; }

bool InPalace(int32_t file, int32_t rank, Side side) {
  if (file < 3 || file > 5) return false;
  return side == Side::Red ? rank <= 2 : rank >= 7;
}

bool OnOwnHalf(int32_t rank, Side side) {
  return side == Side::Red ? rank <= 4 : rank >= 5;
}

}  // namespace

const std::array<uint8_t, kPieceCount> kOpeningPoints = {
    0,  10, 20, 30, 40, 50, 60, 70, 80, 12, 72, 3,  23, 43, 63, 83,
    9,  19, 29, 39, 49, 59, 69, 79, 89, 17, 77, 6,  26, 46, 66, 86};

PieceKind KindOfPiece(int32_t piece) {
  return kKindOfSlot[static_cast<size_t>(piece % 16)];
}

Board::Board(const std::array<uint8_t, kPieceCount>& points) : Board() {
  for (size_t piece = 0; piece < points.size(); ++piece) {
    if (points[piece] < kPointCount) {
      FPiece[points[piece]] = static_cast<uint8_t>(piece);
    }
  }
}

bool Board::IsPseudoLegal(Move move, Side side) const {
  if (move.From >= kPointCount || move.To >= kPointCount) return false;
  const uint8_t piece = FPiece[move.From];
  if (piece == kNone || SideOfPiece(piece) != side) return false;
  const uint8_t target = FPiece[move.To];
  if (target != kNone && SideOfPiece(target) == side) return false;
  const int32_t fromFile = FileOf(move.From);
  const int32_t fromRank = RankOf(move.From);
  const int32_t toFile = FileOf(move.To);
  const int32_t toRank = RankOf(move.To);
  const int32_t df = toFile - fromFile;
  const int32_t dr = toRank - fromRank;
  const int32_t adf = std::abs(df);
  const int32_t adr = std::abs(dr);
  switch (KindOfPiece(piece)) {
    case PieceKind::King:
      return adf + adr == 1 && InPalace(toFile, toRank, side);
    case PieceKind::Advisor:
      return adf == 1 && adr == 1 && InPalace(toFile, toRank, side);
    case PieceKind::Elephant:
      // Two points diagonally, the point between (its eye) empty, never
      // across the river.
      return adf == 2 && adr == 2 && OnOwnHalf(toRank, side) &&
             FPiece[static_cast<size_t>((move.From + move.To) / 2)] == kNone;
    case PieceKind::Horse: {
      if (!((adf == 1 && adr == 2) || (adf == 2 && adr == 1))) return false;
      // The leg: one point straight towards the longer leg of the L.
      const int32_t leg = adf == 2 ? move.From + (df / 2) * 10
                                   : move.From + dr / 2;
      return FPiece[static_cast<size_t>(leg)] == kNone;
    }
    case PieceKind::Pawn: {
      const int32_t forward = side == Side::Red ? 1 : -1;
      if (df == 0 && dr == forward) return true;
      return adf == 1 && dr == 0 && !OnOwnHalf(fromRank, side);
    }
    case PieceKind::Rook:
    case PieceKind::Cannon: {
      if ((df != 0) == (dr != 0)) return false;
      const int32_t step = df != 0 ? (df > 0 ? 10 : -10) : (dr > 0 ? 1 : -1);
      int32_t between = 0;
      for (int32_t p = move.From + step; p != move.To; p += step) {
        if (FPiece[static_cast<size_t>(p)] != kNone) ++between;
      }
      if (KindOfPiece(piece) == PieceKind::Rook) return between == 0;
      return target == kNone ? between == 0 : between == 1;
    }
  }
  return false;
}

int32_t Board::Targets(uint8_t from, Side side,
                       std::array<uint8_t, kMaxTargets>& to) const {
  if (from >= kPointCount) return 0;
  const uint8_t piece = FPiece[from];
  if (piece == kNone || SideOfPiece(piece) != side) return 0;
  int32_t count = 0;
  const auto consider = [&](int32_t file, int32_t rank) {
    if (file < 0 || file > 8 || rank < 0 || rank > 9) return;
    const auto point = static_cast<uint8_t>(file * 10 + rank);
    if (IsPseudoLegal({from, point}, side)) to[static_cast<size_t>(count++)] = point;
  };
  const int32_t file = FileOf(from);
  const int32_t rank = RankOf(from);
  switch (KindOfPiece(piece)) {
    case PieceKind::Rook:
    case PieceKind::Cannon:
      for (int32_t f = 0; f <= 8; ++f) {
        if (f != file) consider(f, rank);
      }
      for (int32_t r = 0; r <= 9; ++r) {
        if (r != rank) consider(file, r);
      }
      break;
    case PieceKind::Horse:
      for (const int32_t df : {-2, -1, 1, 2}) {
        const int32_t dr = 3 - std::abs(df);
        consider(file + df, rank + dr);
        consider(file + df, rank - dr);
      }
      break;
    case PieceKind::Elephant:
    case PieceKind::Advisor: {
      const int32_t d = KindOfPiece(piece) == PieceKind::Elephant ? 2 : 1;
      consider(file + d, rank + d);
      consider(file + d, rank - d);
      consider(file - d, rank + d);
      consider(file - d, rank - d);
      break;
    }
    case PieceKind::King:
    case PieceKind::Pawn:
      consider(file + 1, rank);
      consider(file - 1, rank);
      consider(file, rank + 1);
      consider(file, rank - 1);
      break;
  }
  return count;
}

std::vector<Move> Board::PseudoLegalMoves(Side side) const {
  std::vector<Move> moves;
  for (int32_t from = 0; from < kPointCount; ++from) {
    const uint8_t piece = FPiece[static_cast<size_t>(from)];
    if (piece == kNone || SideOfPiece(piece) != side) continue;
    for (int32_t to = 0; to < kPointCount; ++to) {
      const Move move{static_cast<uint8_t>(from), static_cast<uint8_t>(to)};
      if (IsPseudoLegal(move, side)) moves.push_back(move);
    }
  }
  return moves;
}

}  // namespace pelorin
