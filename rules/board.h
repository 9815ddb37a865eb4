// The game itself: the 90 points of the board, the 32 pieces and which of
// their moves are pseudo-legal. Knows nothing of any file format.
//
// A point is file * 10 + rank: file 0..8 from Red's left, rank 0..9 from
// Red's side, so Red's palace is files 3..5, ranks 0..2 and the river lies
// between ranks 4 and 5. A value of 90 or more means "not on the board".
#ifndef PELORIN_RULES_BOARD_H_
#define PELORIN_RULES_BOARD_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelorin {

enum class Side : uint8_t { Red = 0, Black = 1 };
enum class PieceKind : uint8_t {
  Rook,
  Horse,
  Elephant,
  Advisor,
  King,
  Cannon,
  Pawn
};

inline constexpr int32_t kPointCount = 90;
inline constexpr int32_t kPieceCount = 32;

// The 32 pieces in their fixed order: for each side (Red 0..15, Black
// 16..31) rook, horse, elephant, advisor, king, advisor, elephant, horse,
// rook, cannon, cannon and five pawns.
PieceKind KindOfPiece(int32_t piece);
inline Side SideOfPiece(int32_t piece) {
  return piece < 16 ? Side::Red : Side::Black;
}

inline Side Opponent(Side side) {
  return side == Side::Red ? Side::Black : Side::Red;
}

// The pieces of the opening position, one point each, in piece order.
extern const std::array<uint8_t, kPieceCount> kOpeningPoints;

struct Move {
  uint8_t From = 0;
  uint8_t To = 0;
  bool operator==(const Move&) const = default;
};

class Board {
 public:
  // Empty points everywhere.
  Board() { FPiece.fill(kNone); }
  // Pieces placed at `points` (piece order); a piece at 90 or more is off the
  // board, and of two pieces given the same point the later one stands there.
  explicit Board(const std::array<uint8_t, kPieceCount>& points);

  static constexpr uint8_t kNone = 0xFF;

  // The piece at `point` (0..89), or kNone.
  uint8_t PieceAt(int32_t point) const {
    return FPiece[static_cast<size_t>(point)];
  }

  // Whether the piece on `move.From` may go to `move.To` by its own rule,
  // with no regard to check: both points on the board, a piece of `side`
  // on From, none of its own on To, its path free (the horse's leg, the
  // elephant's eye), its zone kept (palace, own half for elephants), the
  // cannon capturing over exactly one screen, the pawn forward or, past the
  // river, sideways.
  bool IsPseudoLegal(Move move, Side side) const;

  // Every pseudo-legal move of `side`, in point order of the piece moved.
  std::vector<Move> PseudoLegalMoves(Side side) const;

  // The points that the piece of `side` on `from` may move to, pseudo-legally,
  // into `to`; returns how many (at most kMaxTargets). None when `from` holds
  // no piece of `side`.
  static constexpr int32_t kMaxTargets = 17;
  int32_t Targets(uint8_t from, Side side,
                  std::array<uint8_t, kMaxTargets>& to) const;

  // Plays `move` (assumed pseudo-legal) and returns the captured piece, or
  // kNone; Undo takes the same move and that piece back.
  uint8_t Play(Move move) {
    const uint8_t captured = FPiece[move.To];
    FPiece[move.To] = FPiece[move.From];
    FPiece[move.From] = kNone;
    return captured;
  }
  void Undo(Move move, uint8_t captured) {
    FPiece[move.From] = FPiece[move.To];
    FPiece[move.To] = captured;
  }

  bool operator==(const Board&) const = default;

 private:
  std::array<uint8_t, kPointCount> FPiece;
};

}  // namespace pelorin

#endif  // PELORIN_RULES_BOARD_H_
