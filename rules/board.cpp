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

bool OnBoard(int32_t file, int32_t rank) {
  return file >= 0 && file <= 8 && rank >= 0 && rank <= 9;
}

using Points = std::array<uint8_t, kPointCount>;

// ---------------------------------------------------------------------------
// One move by the rule of its piece's kind.

// The way of a move from one point to another, and the board it crosses.
struct Path {
  Path(Move move, const Points& pieces)
      : M(move),
        Pieces(pieces),
        FromFile(FileOf(move.From)),
        FromRank(RankOf(move.From)),
        ToFile(FileOf(move.To)),
        ToRank(RankOf(move.To)),
        Df(ToFile - FromFile),
        Dr(ToRank - FromRank),
        Adf(std::abs(Df)),
        Adr(std::abs(Dr)) {}

  bool Empty(int32_t point) const {
    return Pieces[static_cast<size_t>(point)] == Board::kNone;
  }
  // The pieces strictly between the two points of a straight move; -1 when
  // the move is not straight.
  int32_t Between() const {
    if ((Df != 0) == (Dr != 0))
      return -1;
    const int32_t step = Df != 0 ? (Df > 0 ? 10 : -10) : (Dr > 0 ? 1 : -1);
    int32_t between = 0;
    for (int32_t p = M.From + step; p != M.To; p += step) {
      if (!Empty(p))
        ++between;
    }
    return between;
  }

  Move M;
  const Points& Pieces;
  int32_t FromFile, FromRank, ToFile, ToRank;
  int32_t Df, Dr;    // file and rank steps, to minus from
  int32_t Adf, Adr;  // their sizes
};

bool KingMayGo(const Path& p, Side side) {
  return p.Adf + p.Adr == 1 && InPalace(p.ToFile, p.ToRank, side);
}

bool AdvisorMayGo(const Path& p, Side side) {
  return p.Adf == 1 && p.Adr == 1 && InPalace(p.ToFile, p.ToRank, side);
}

// Two points diagonally, the point between (its eye) empty, never across the
// river.
bool ElephantMayGo(const Path& p, Side side) {
  return p.Adf == 2 && p.Adr == 2 && OnOwnHalf(p.ToRank, side) &&
         p.Empty((p.M.From + p.M.To) / 2);
}

bool HorseMayGo(const Path& p) {
  if (!((p.Adf == 1 && p.Adr == 2) || (p.Adf == 2 && p.Adr == 1)))
    return false;
  // The leg: one point straight towards the longer leg of the L.
  const int32_t leg =
      p.Adf == 2 ? p.M.From + (p.Df / 2) * 10 : p.M.From + p.Dr / 2;
  return p.Empty(leg);
}

bool PawnMayGo(const Path& p, Side side) {
  const int32_t forward = side == Side::Red ? 1 : -1;
  if (p.Df == 0 && p.Dr == forward)
    return true;
  return p.Adf == 1 && p.Dr == 0 && !OnOwnHalf(p.FromRank, side);
}

// Along a line over empty points; a cannon captures over exactly one screen.
bool LineMayGo(const Path& p, bool cannon, bool captures) {
  return p.Between() == (cannon && captures ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Every move of one piece, by the rule of its kind.

// The points a piece of `side` at `file`, `rank` may move to, as they are
// found.
class TargetList {
 public:
  TargetList(const Points& pieces, Side side, int32_t file, int32_t rank,
             std::array<uint8_t, Board::kMaxTargets>& to)
      : File(file), Rank(rank), S(side), FPieces(pieces), FTo(to) {}

  bool Free(int32_t point) const {
    return FPieces[static_cast<size_t>(point)] == Board::kNone;
  }
  bool Enemy(int32_t point) const {
    const uint8_t other = FPieces[static_cast<size_t>(point)];
    return other != Board::kNone && SideOfPiece(other) != S;
  }
  void Add(int32_t point) {
    FTo[static_cast<size_t>(FCount++)] = static_cast<uint8_t>(point);
  }
  // Adds `file`, `rank` when it lies on the board and holds no own piece.
  void Step(int32_t file, int32_t rank) {
    if (!OnBoard(file, rank))
      return;
    const int32_t point = file * 10 + rank;
    if (Free(point) || Enemy(point))
      Add(point);
  }
  int32_t Count() const { return FCount; }

  const int32_t File, Rank;
  const Side S;

 private:
  const Points& FPieces;
  std::array<uint8_t, Board::kMaxTargets>& FTo;
  int32_t FCount = 0;
};

constexpr int32_t kLines[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

// Along each line: the free points, then the first piece if it is an enemy;
// a cannon passes over that piece (its screen) and may take the next one.
void AddLineTargets(TargetList& list, bool cannon) {
  for (const auto& d : kLines) {
    int32_t f = list.File + d[0], r = list.Rank + d[1];
    for (; OnBoard(f, r) && list.Free(f * 10 + r); f += d[0], r += d[1]) {
      list.Add(f * 10 + r);
    }
    if (cannon) {
      do {
        f += d[0];
        r += d[1];
      } while (OnBoard(f, r) && list.Free(f * 10 + r));
    }
    if (OnBoard(f, r) && list.Enemy(f * 10 + r))
      list.Add(f * 10 + r);
  }
}

// One point straight (the leg, which must be free), then one diagonally
// outwards.
void AddHorseTargets(TargetList& list) {
  const int32_t file = list.File, rank = list.Rank;
  for (const auto& d : kLines) {
    const int32_t legFile = file + d[0], legRank = rank + d[1];
    if (!OnBoard(legFile, legRank) || !list.Free(legFile * 10 + legRank))
      continue;
    if (d[0] != 0) {
      list.Step(file + 2 * d[0], rank + 1);
      list.Step(file + 2 * d[0], rank - 1);
    } else {
      list.Step(file + 1, rank + 2 * d[1]);
      list.Step(file - 1, rank + 2 * d[1]);
    }
  }
}

void AddElephantTargets(TargetList& list) {
  for (const int32_t df : {-2, 2}) {
    for (const int32_t dr : {-2, 2}) {
      const int32_t f = list.File + df, r = list.Rank + dr;
      if (!OnBoard(f, r) || !OnOwnHalf(r, list.S))
        continue;
      if (list.Free((list.File + df / 2) * 10 + list.Rank + dr / 2))
        list.Step(f, r);
    }
  }
}

void AddAdvisorTargets(TargetList& list) {
  for (const int32_t df : {-1, 1}) {
    for (const int32_t dr : {-1, 1}) {
      if (InPalace(list.File + df, list.Rank + dr, list.S))
        list.Step(list.File + df, list.Rank + dr);
    }
  }
}

void AddKingTargets(TargetList& list) {
  for (const auto& d : kLines) {
    if (InPalace(list.File + d[0], list.Rank + d[1], list.S))
      list.Step(list.File + d[0], list.Rank + d[1]);
  }
}

void AddPawnTargets(TargetList& list) {
  list.Step(list.File, list.Rank + (list.S == Side::Red ? 1 : -1));
  if (!OnOwnHalf(list.Rank, list.S)) {
    list.Step(list.File - 1, list.Rank);
    list.Step(list.File + 1, list.Rank);
  }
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
  const Path path(move, FPiece);
  switch (KindOfPiece(piece)) {
    case PieceKind::King:
      return KingMayGo(path, side);
    case PieceKind::Advisor:
      return AdvisorMayGo(path, side);
    case PieceKind::Elephant:
      return ElephantMayGo(path, side);
    case PieceKind::Horse:
      return HorseMayGo(path);
    case PieceKind::Pawn:
      return PawnMayGo(path, side);
    case PieceKind::Rook:
    case PieceKind::Cannon:
      return LineMayGo(path, KindOfPiece(piece) == PieceKind::Cannon,
                       target != kNone);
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
  TargetList list(FPiece, side, FileOf(from), RankOf(from), to);
  switch (KindOfPiece(piece)) {
    case PieceKind::Rook:
      AddLineTargets(list, false);
      break;
    case PieceKind::Cannon:
      AddLineTargets(list, true);
      break;
    case PieceKind::Horse:
      AddHorseTargets(list);
      break;
    case PieceKind::Elephant:
      AddElephantTargets(list);
      break;
    case PieceKind::Advisor:
      AddAdvisorTargets(list);
      break;
    case PieceKind::King:
      AddKingTargets(list);
      break;
    case PieceKind::Pawn:
      AddPawnTargets(list);
      break;
  }
  return list.Count();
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
