#include "rules/board.h"

#include <cstdlib>

namespace pelorin {
namespace {

constexpr std::array<PieceKind, 16> kKindOfSlot = {
    PieceKind::Rook,     PieceKind::Horse,  PieceKind::Elephant,
    PieceKind::Advisor,  PieceKind::King,   PieceKind::Advisor,
    PieceKind::Elephant, PieceKind::Horse,  PieceKind::Rook,
    PieceKind::Cannon,   PieceKind::Cannon, PieceKind::Pawn,
    PieceKind::Pawn,     PieceKind::Pawn,   PieceKind::Pawn,
    PieceKind::Pawn};

int32_t FileOf(int32_t point) {
  return point / 10;
}
int32_t RankOf(int32_t point) {
  return point % 10;
}

bool InPalace(int32_t file, int32_t rank, Side side) {
  if (file < 3 || file > 5)
    return false;
  return side == Side::Red ? rank <= 2 : rank >= 7;
}

bool OnOwnHalf(int32_t rank, Side side) {
  return side == Side::Red ? rank <= 4 : rank >= 5;
}

}  // namespace

const std::array<uint8_t, kPieceCount> kOpeningPoints = {
    0, 10, 20, 30, 40, 50, 60, 70, 80, 12, 72, 3, 23, 43, 63, 83,
    9, 19, 29, 39, 49, 59, 69, 79, 89, 17, 77, 6, 26, 46, 66, 86};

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
  if (move.From >= kPointCount || move.To >= kPointCount)
    return false;
  const uint8_t piece = FPiece[move.From];
  if (piece == kNone || SideOfPiece(piece) != side)
    return false;
  const uint8_t target = FPiece[move.To];
  if (target != kNone && SideOfPiece(target) == side)
    return false;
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
      if (!((adf == 1 && adr == 2) || (adf == 2 && adr == 1)))
        return false;
      // The leg: one point straight towards the longer leg of the L.
      const int32_t leg =
          adf == 2 ? move.From + (df / 2) * 10 : move.From + dr / 2;
      return FPiece[static_cast<size_t>(leg)] == kNone;
    }
    case PieceKind::Pawn: {
      const int32_t forward = side == Side::Red ? 1 : -1;
      if (df == 0 && dr == forward)
        return true;
      return adf == 1 && dr == 0 && !OnOwnHalf(fromRank, side);
    }
    case PieceKind::Rook:
    case PieceKind::Cannon: {
      if ((df != 0) == (dr != 0))
        return false;
      const int32_t step = df != 0 ? (df > 0 ? 10 : -10) : (dr > 0 ? 1 : -1);
      int32_t between = 0;
      for (int32_t p = move.From + step; p != move.To; p += step) {
        if (FPiece[static_cast<size_t>(p)] != kNone)
          ++between;
      }
      if (KindOfPiece(piece) == PieceKind::Rook)
        return between == 0;
      return target == kNone ? between == 0 : between == 1;
    }
  }
  return false;
}

int32_t Board::Targets(uint8_t from, Side side,
                       std::array<uint8_t, kMaxTargets>& to) const {
  if (from >= kPointCount)
    return 0;
  const uint8_t piece = FPiece[from];
  if (piece == kNone || SideOfPiece(piece) != side)
    return 0;
  int32_t count = 0;
  const auto free = [&](int32_t point) {
    return FPiece[static_cast<size_t>(point)] == kNone;
  };
  const auto enemy = [&](int32_t point) {
    const uint8_t other = FPiece[static_cast<size_t>(point)];
    return other != kNone && SideOfPiece(other) != side;
  };
  const auto add = [&](int32_t point) {
    to[static_cast<size_t>(count++)] = static_cast<uint8_t>(point);
  };
  // Adds `file`, `rank` when it lies on the board and holds no own piece.
  const auto step = [&](int32_t file, int32_t rank) {
    if (file < 0 || file > 8 || rank < 0 || rank > 9)
      return;
    const int32_t point = file * 10 + rank;
    if (free(point) || enemy(point))
      add(point);
  };
  const int32_t file = FileOf(from);
  const int32_t rank = RankOf(from);
  constexpr int32_t kLines[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  switch (KindOfPiece(piece)) {
    case PieceKind::Rook:
    case PieceKind::Cannon: {
      const bool cannon = KindOfPiece(piece) == PieceKind::Cannon;
      for (const auto& d : kLines) {
        bool screened = false;
        for (int32_t f = file + d[0], r = rank + d[1];
             f >= 0 && f <= 8 && r >= 0 && r <= 9; f += d[0], r += d[1]) {
          const int32_t point = f * 10 + r;
          if (!screened) {
            if (free(point)) {
              add(point);
              continue;
            }
            if (!cannon) {
              if (enemy(point))
                add(point);
              break;
            }
            screened = true;  // the cannon's screen
          } else if (!free(point)) {
            if (enemy(point))
              add(point);
            break;
          }
        }
      }
      break;
    }
    case PieceKind::Horse:
      for (const auto& d : kLines) {
        // One point straight (the leg), then one diagonally outwards.
        const int32_t legFile = file + d[0];
        const int32_t legRank = rank + d[1];
        if (legFile < 0 || legFile > 8 || legRank < 0 || legRank > 9 ||
            !free(legFile * 10 + legRank)) {
          continue;
        }
        if (d[0] != 0) {
          step(file + 2 * d[0], rank + 1);
          step(file + 2 * d[0], rank - 1);
        } else {
          step(file + 1, rank + 2 * d[1]);
          step(file - 1, rank + 2 * d[1]);
        }
      }
      break;
    case PieceKind::Elephant:
      for (const int32_t df : {-2, 2}) {
        for (const int32_t dr : {-2, 2}) {
          const int32_t f = file + df, r = rank + dr;
          if (f < 0 || f > 8 || r < 0 || r > 9 || !OnOwnHalf(r, side))
            continue;
          if (free((file + df / 2) * 10 + rank + dr / 2))
            step(f, r);
        }
      }
      break;
    case PieceKind::Advisor:
      for (const int32_t df : {-1, 1}) {
        for (const int32_t dr : {-1, 1}) {
          if (InPalace(file + df, rank + dr, side))
            step(file + df, rank + dr);
        }
      }
      break;
    case PieceKind::King:
      for (const auto& d : kLines) {
        if (InPalace(file + d[0], rank + d[1], side)) {
          step(file + d[0], rank + d[1]);
        }
      }
      break;
    case PieceKind::Pawn: {
      step(file, rank + (side == Side::Red ? 1 : -1));
      if (!OnOwnHalf(rank, side)) {
        step(file - 1, rank);
        step(file + 1, rank);
      }
      break;
    }
  }
  return count;
}

std::vector<Move> Board::PseudoLegalMoves(Side side) const {
  std::vector<Move> moves;
  for (int32_t from = 0; from < kPointCount; ++from) {
    const uint8_t piece = FPiece[static_cast<size_t>(from)];
    if (piece == kNone || SideOfPiece(piece) != side)
      continue;
    for (int32_t to = 0; to < kPointCount; ++to) {
      const Move move{static_cast<uint8_t>(from), static_cast<uint8_t>(to)};
      if (IsPseudoLegal(move, side))
        moves.push_back(move);
    }
  }
  return moves;
}

}  // namespace pelorin
