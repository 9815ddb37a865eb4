// The searches that learn a body's mask from its records: the sets of mask
// byte values that the records still allow, and the readings of the whole
// body under them. Used by xqf/body_mask.cpp.
#ifndef PELORIN_XQF_MASK_SEARCH_H_
#define PELORIN_XQF_MASK_SEARCH_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "rules/board.h"
#include "xqf/record.h"

namespace pelorin {

// Bytes that no comment holds: control bytes but NUL, tab, line feed and
// carriage return.
inline bool IsControl(uint8_t b) {
  return (b >= 0x01 && b <= 0x08) || b == 0x0B || b == 0x0C ||
         (b >= 0x0E && b <= 0x1F) || b == 0x7F;
}

// The side that plays at `ply` (1 is the first move) when `first` moved
// first.
inline Side SideAtPly(Side first, int32_t ply) {
  return (ply & 1) != 0 ? first : Opponent(first);
}

// A set of mask byte values 0..127.
class Candidates {
 public:
  static Candidates SubmasksOf(uint8_t bits) {
    Candidates set;
    const uint8_t k = bits & 0x7F;
    // Every submask of k, from k down to 0.
    for (uint8_t m = k;; m = static_cast<uint8_t>((m - 1) & k)) {
      set.Add(m);
      if (m == 0)
        break;
    }
    return set;
  }
  // The values `bits` AND t for the printable ASCII bytes t, 0x20..0x7E.
  static Candidates FromPrintable(uint8_t bits) {
    Candidates set;
    for (int t = 0x20; t <= 0x7E; ++t)
      set.Add(static_cast<uint8_t>(bits & t));
    return set;
  }
  static Candidates FromWords(uint64_t low, uint64_t high) {
    Candidates set;
    set.FBits[0] = low;
    set.FBits[1] = high;
    return set;
  }
  // The values m for which `stored` - `base` - m, modulo 256, is below
  // `below`: the values from c - below + 1 to c, with c = stored - base,
  // counted modulo 256.
  static Candidates Reading(uint8_t stored, uint8_t base, int32_t below) {
    const int32_t c = static_cast<uint8_t>(stored - base);
    const int32_t first = c - below + 1;
    Candidates set = Span(first, c);
    if (first < 0)
      set |= Span(first + 256, 255);
    return set;
  }
  // The values `first`..`last` that lie in 0..127 (`first` >= 0 or the span
  // empty below 0 is cut).
  static Candidates Span(int32_t first, int32_t last) {
    first = first < 0 ? 0 : first;
    last = last > 127 ? 127 : last;
    Candidates set;
    if (first > last)
      return set;
    for (int32_t w = 0; w < 2; ++w) {
      const int32_t lo = std::max(first, 64 * w);
      const int32_t hi = std::min(last, 64 * w + 63);
      if (lo > hi)
        continue;
      const int32_t count = hi - lo + 1;
      const uint64_t ones =
          count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
      set.FBits[w] |= ones << (lo - 64 * w);
    }
    return set;
  }
  static Candidates Only(uint8_t m) {
    Candidates set;
    set.Add(m);
    return set;
  }
  void Add(uint8_t m) {
    if (m < 128)
      FBits[m >> 6] |= uint64_t{1} << (m & 63);
  }
  bool Has(uint8_t m) const {
    return m < 128 && (FBits[m >> 6] >> (m & 63) & 1) != 0;
  }
  bool Empty() const { return (FBits[0] | FBits[1]) == 0; }
  bool operator==(const Candidates& other) const {
    return FBits[0] == other.FBits[0] && FBits[1] == other.FBits[1];
  }
  // Whether the set holds exactly one value (cheaper than Count() == 1).
  bool Single() const {
    const uint64_t w = FBits[0] | FBits[1];
    return w != 0 && (FBits[0] == 0 || FBits[1] == 0) && (w & (w - 1)) == 0;
  }
  int32_t Count() const {
    return __builtin_popcountll(FBits[0]) + __builtin_popcountll(FBits[1]);
  }
  // The set's bits, values 0..63 and 64..127.
  std::array<uint64_t, 2> Words() const { return {FBits[0], FBits[1]}; }
  uint8_t First() const {
    return FBits[0] != 0 ? static_cast<uint8_t>(__builtin_ctzll(FBits[0]))
                         : static_cast<uint8_t>(64 + __builtin_ctzll(FBits[1]));
  }
  Candidates& operator&=(const Candidates& other) {
    FBits[0] &= other.FBits[0];
    FBits[1] &= other.FBits[1];
    return *this;
  }
  Candidates& operator|=(const Candidates& other) {
    FBits[0] |= other.FBits[0];
    FBits[1] |= other.FBits[1];
    return *this;
  }
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (int word = 0; word < 2; ++word) {
      uint64_t bits = FBits[word];
      while (bits != 0) {
        visit(static_cast<uint8_t>(64 * word + __builtin_ctzll(bits)));
        bits &= bits - 1;
      }
    }
  }
  // The values for which `keep` holds.
  template <typename Keep>
  Candidates Where(Keep keep) const {
    Candidates kept;
    ForEach([&](uint8_t m) {
      if (keep(m))
        kept.Add(m);
    });
    return kept;
  }

 private:
  uint64_t FBits[2] = {0, 0};
};

using CandidateSets = std::array<Candidates, 32>;

// A masked body as the searches read it, with the record keys.
struct MaskedBody {
  const uint8_t* Bytes;
  int32_t Size;
  uint8_t FromBase;  // FromKey + kSourceBase: subtracted, with the mask, from
                     // a source
  uint8_t ToBase;    // ToKey + kDestinationBase
  uint32_t CommentKey;

  uint8_t Stored(int32_t p) const { return Bytes[p]; }
  uint8_t Source(int32_t p, uint8_t m) const {
    return static_cast<uint8_t>(Bytes[p] - m - FromBase);
  }
  uint8_t Destination(int32_t p, uint8_t m) const {
    return static_cast<uint8_t>(Bytes[p] - m - ToBase);
  }
  uint8_t Plain(int32_t p, uint8_t m) const {
    return static_cast<uint8_t>(Bytes[p] - m);
  }
};

// A reading of the whole body: the sets it leaves and its moves.
struct GameReading {
  CandidateSets Sets;
  // The values that the records before the damage allow: before a damaged
  // span, or, of a damaged body whose tree closes at its end, before its
  // last record (else Sets). The records from there on may read the damage
  // as evidence.
  CandidateSets Settled;
  int32_t Moves = 0;
  // Of a damaged body: the legal moves read before the damaged span or the
  // end of the body (all of them for a reading of the whole body).
  int32_t Before = 0;
  // Of a reading of the whole body or past a damaged span: bit j set when
  // mask byte j is read as a square by exactly one legal move, whose value
  // nothing else bears out (that record may be damaged, or the span may
  // hold the move that would refute it).
  uint32_t OneMove = 0;
  // Of a reading of the whole body: the mask bytes that the squares of the
  // last record are read with (no later move depends on that one).
  uint32_t LastSquares = 0;
  // Of a reading of the whole body: the mask bytes that the length field of
  // the last record is read with (its comment runs to the end of the body:
  // no later record checks that length).
  uint32_t LastLength = 0;
  bool operator==(const GameReading& other) const {
    if (Moves != other.Moves)
      return false;
    for (size_t j = 0; j < 32; ++j) {
      if (!(Sets[j] == other.Sets[j]))
        return false;
    }
    return true;
  }
};

// Readings with fewer moves than the best by at least this many are set
// aside; those closer contend.
constexpr int32_t kMoveMargin = 8;

// A recovered mask is taken only from a reading with at least this many
// moves: fewer leave each mask byte tested by too few records to tell a
// real reading from a chance one.
constexpr int32_t kMinMoves = 12;

// The readings that any search keeps at most; the search of a whole small
// body, whose best reading has kMinMoves moves, keeps up to 2,048.
constexpr size_t kFewReadings = 1024;

// Every reading of the whole masked `body` from the position of the pieces
// at `points` under the mask values `start` allows: each reads every record
// as a pseudo-legal move, and the tree closes exactly at the end of the
// body. Into `readings`, most moves first, only those within kMoveMargin of
// the most. False when the bounded work ran out, or there are too many
// readings to tell apart.
// `noLayout`, when given, is set when no layout of the records fits the
// whole body (a damaged or cut body).
bool FindReadings(const MaskedBody& body,
                  const std::array<uint8_t, kPieceCount>& points,
                  const CandidateSets& start,
                  std::vector<GameReading>& readings, bool* noLayout = nullptr);

// Legal moves that a reading of a damaged or cut body reads before the
// damage or the end, at least: kDamagedPrefix for a reading to be taken, and
// kSpanFrom for one to be found and so contend (a false reading may read a
// damaged record as a move and so cross kDamagedPrefix a move or more later
// than the true one).
constexpr int32_t kDamagedPrefix = 24;
constexpr int32_t kSpanFrom = 16;

// The steps that the searches of one damaged or cut body may still take,
// shared by the windows it is searched from.
struct DamagedWork {
  int64_t Layout = 0;
  int64_t Game = 0;
  bool WideFailed = false;  // a wide window's search ran out of steps
};
DamagedWork DamagedWorkFor(const MaskedBody& body);

// The readings of a damaged or cut `body`, as FindReadings finds those of a
// whole one, with two more ways to end: the body ends with the tree still
// open (inside or at the end of a record or comment), or one damaged span
// (at most two records and a comment, read without checks) is passed over,
// after which the records, checked as a layout only (squares on the board,
// a move some piece could make, length fields), close the tree exactly at
// the end of the body. Either needs kSpanFrom legal moves before it. A
// reading's Moves counts its legal moves and the records checked after the
// span. The search starts from the values that the layouts of the first
// `window` records (kSpanFrom or more) allow: it finds every reading that
// reads those records whole, a reading with `window` records or more before
// its span among them. The searches take their steps from `work`; a window
// wider than kSpanFrom takes a few only.
bool FindDamagedReadings(const MaskedBody& body,
                         const std::array<uint8_t, kPieceCount>& points,
                         const CandidateSets& start, int32_t window,
                         DamagedWork& work,
                         std::vector<GameReading>& readings);

}  // namespace pelorin

#endif  // PELORIN_XQF_MASK_SEARCH_H_
