#include "xqf/mask_search.h"

#include <algorithm>

namespace pelorin {
namespace {

// A mask byte is one of the values KeyBytes[j % 4] AND t for a printable
// ASCII byte t; each of the 32 is kept as the set of values the records
// still allow. Two searches narrow the sets:
//  1. the layout: where the records begin, from the length flag and the
//     length fields, with only what holds on any board (squares on the
//     board, the two squares of each record a move some piece could make)
//     over a window of records;
//  2. the game: the whole body replayed move by move from the header's
//     position, branching wherever a byte still reads more than one way.
// The second search looks for every reading of the whole body, the first
// search's layouts with the most records first.

// Whether some piece on some board could move from `from` to `to` (both
// 0..89): a straight line, a horse's L, one step diagonally inside a palace,
// two diagonally on one half.
bool IsMoveShape(int32_t from, int32_t to) {
  if (from == to)
    return false;
  const int32_t fromFile = from / 10, fromRank = from % 10;
  const int32_t toFile = to / 10, toRank = to % 10;
  const int32_t adf = std::abs(toFile - fromFile);
  const int32_t adr = std::abs(toRank - fromRank);
  if (adf == 0 || adr == 0)
    return true;
  if ((adf == 1 && adr == 2) || (adf == 2 && adr == 1))
    return true;
  const bool sameHalf = (fromRank <= 4) == (toRank <= 4);
  if (adf == 2 && adr == 2)
    return sameHalf;
  if (adf == 1 && adr == 1) {
    const auto inPalace = [](int32_t file, int32_t rank) {
      return file >= 3 && file <= 5 && (rank <= 2 || rank >= 7);
    };
    return sameHalf && inPalace(fromFile, fromRank) && inPalace(toFile, toRank);
  }
  return false;
}

// For each point, the points that a move of some shape reaches from it, as
// a set of 256 bits in which bit y stands for the point (256 - y) mod 256,
// so that the mask values reading a stored byte as one of them are a turn
// of the set (Reach).
struct ShapeTargets {
  std::array<std::array<uint64_t, 4>, kPointCount> Negated{};
  ShapeTargets() {
    for (int32_t from = 0; from < kPointCount; ++from) {
      for (int32_t to = 0; to < kPointCount; ++to) {
        if (!IsMoveShape(from, to))
          continue;
        const int32_t y = (256 - to) & 255;
        Negated[static_cast<size_t>(from)][static_cast<size_t>(y >> 6)] |=
            uint64_t{1} << (y & 63);
      }
    }
  }

  // The values m (0..127) for which `stored` - `base` - m is a point that a
  // move from `from` reaches: m is in the set when (m - (stored - base)) mod
  // 256 is, so the set turned by stored - base, its lower half.
  Candidates Reach(uint8_t from, uint8_t stored, uint8_t base) const {
    const auto& bits = Negated[from];
    const int32_t turn = static_cast<uint8_t>(stored - base);
    const int32_t words = turn >> 6;
    const int32_t shift = turn & 63;
    uint64_t out[2];
    for (int32_t i = 0; i < 2; ++i) {
      const uint64_t high = bits[static_cast<size_t>((i - words) & 3)];
      const uint64_t low = bits[static_cast<size_t>((i - words - 1) & 3)];
      out[i] = shift == 0 ? high : high << shift | low >> (64 - shift);
    }
    return Candidates::FromWords(out[0], out[1]);
  }
};

const ShapeTargets& Shapes() {
  static const ShapeTargets shapes;
  return shapes;
}

// How far a comment is scanned for control bytes.
constexpr int64_t kControlScan = 4096;

// One reading of a length field: the values of its two lower mask bytes and
// the comment length they give.
struct LengthReading {
  uint8_t Low = 0;
  uint8_t High = 0;
  int32_t Length = 0;
};

// The readings of the length field of the record at `p` (its 8 bytes in the
// body) under `sets`: the upper two bytes read 0, and the comment, at least
// one byte long, lies within the body.
void ReadLengths(const MaskedBody& body, const CandidateSets& sets, int32_t p,
                 std::vector<LengthReading>& out) {
  out.clear();
  const auto j = [p](int32_t k) { return static_cast<size_t>((p + k) & 31); };
  if (!sets[j(6)].Has(body.Stored(p + 6)) ||
      !sets[j(7)].Has(body.Stored(p + 7))) {
    return;
  }
  int64_t room = int64_t{body.Size} - (p + 8);
  // A comment holds no control byte but NUL, tab, line feed and carriage
  // return: it ends before the first byte that reads as one under the mask
  // values already known.
  for (int64_t i = 0; i < room && i < kControlScan; ++i) {
    const int32_t at = p + 8 + static_cast<int32_t>(i);
    const Candidates& set = sets[static_cast<size_t>(at & 31)];
    if (set.Count() != 1)
      continue;
    if (IsControl(body.Plain(at, set.First()))) {
      room = i;
      break;
    }
  }
  // The stored length lies in CommentKey + 1 .. CommentKey + room, so its
  // upper byte in a few values only: each of those first.
  const int64_t least = int64_t{body.CommentKey} + 1;
  const int64_t most = int64_t{body.CommentKey} + room;
  sets[j(5)].ForEach([&](uint8_t high) {
    const int64_t upper = int64_t{body.Plain(p + 5, high)} << 8;
    if (upper + 255 < least || upper > most)
      return;
    sets[j(4)].ForEach([&](uint8_t low) {
      const int64_t stored = upper | body.Plain(p + 4, low);
      if (stored >= least && stored <= most) {
        out.push_back({low, high, static_cast<int32_t>(stored - least + 1)});
      }
    });
  });
}

// Narrows `sets` to a length reading of the record at `p`.
void TakeLength(const MaskedBody& body, CandidateSets& sets, int32_t p,
                const LengthReading& r) {
  sets[static_cast<size_t>((p + 4) & 31)] = Candidates::Only(r.Low);
  sets[static_cast<size_t>((p + 5) & 31)] = Candidates::Only(r.High);
  sets[static_cast<size_t>((p + 6) & 31)] =
      Candidates::Only(body.Stored(p + 6));
  sets[static_cast<size_t>((p + 7) & 31)] =
      Candidates::Only(body.Stored(p + 7));
}

// The flag classes (flags AND 0xE0) in the order the search tries them, the
// most common in real files first.
constexpr uint8_t kClassOrder[8] = {0x80, 0xA0, 0x00, 0xC0,
                                    0x20, 0xE0, 0x40, 0x60};

// What one step of a search did with its state: it goes on, it cannot be
// read further, or it reached the end of what the search reads.
enum class Step { Go, Dead, End };

// Runs the depth-first search whose waiting states are on `stack`: each in
// turn is advanced (`advance` may push the other readings of a record) until
// it is dead or at its end, where `end` takes it; `end` stops the search by
// returning false. False when it was stopped or the budget ran out.
template <typename State, typename Advance, typename End>
bool RunDepthFirst(std::vector<State>& stack, int64_t& budget, Advance advance,
                   End end) {
  while (!stack.empty()) {
    State s = std::move(stack.back());
    stack.pop_back();
    Step step = Step::Go;
    while (step == Step::Go) {
      if (--budget < 0)
        return false;
      step = advance(s);
    }
    if (step == Step::End && !end(s))
      return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Search 1: the layout.

struct PairSeen {
  uint8_t Source;  // stored bytes of a record's two squares
  uint8_t Destination;
  int32_t Next;  // the earlier pair at the same mask position, or -1
};

struct LayoutState {
  CandidateSets Sets;
  std::array<int32_t, 32> Pairs;  // per mask position of a source byte
  int32_t Offset = 0;
  int32_t Records = 0;
};

// Where a layout of the window ends: the sets it leaves and the records it
// holds.
struct LayoutEnd {
  CandidateSets Sets;
  int32_t Records = 0;
};

// More layouts than this leave the records too open to pin a mask.
constexpr size_t kMaxLayouts = 128;

class LayoutSearch {
 public:
  LayoutSearch(const MaskedBody& body, int32_t window, int64_t budget)
      : FBody(body), FWindow(window), FBudget(budget) {}

  // Every layout of the window, with the sets it leaves; false when there is
  // none, or too many, or the budget ran out.
  bool Run(const CandidateSets& start, std::vector<LayoutEnd>& ends);

 private:
  Step Advance(LayoutState& s);
  bool NarrowSquares(LayoutState& s, int32_t p);

  const MaskedBody& FBody;
  const int32_t FWindow;
  int64_t FBudget;
  std::vector<PairSeen> FSeen;
  std::vector<LayoutState> FStack;
  std::vector<LengthReading> FLengths;
};

bool LayoutSearch::NarrowSquares(LayoutState& s, int32_t p) {
  const auto j0 = static_cast<size_t>(p & 31);
  const auto j1 = static_cast<size_t>((p + 1) & 31);
  Candidates& from = s.Sets[j0];
  Candidates& to = s.Sets[j1];
  from &= Candidates::Reading(FBody.Stored(p), FBody.FromBase, kPointCount);
  to &= Candidates::Reading(FBody.Stored(p + 1), FBody.ToBase, kPointCount);
  if (from.Empty() || to.Empty())
    return false;
  FSeen.push_back({FBody.Stored(p), FBody.Stored(p + 1), s.Pairs[j0]});
  s.Pairs[j0] = static_cast<int32_t>(FSeen.size() - 1);
  // Keep the pairs of values under which every record seen at this
  // position is a move's shape: for each source value, the destination
  // values that every record allows.
  const ShapeTargets& shapes = Shapes();
  Candidates keptFrom, keptTo;
  from.ForEach([&](uint8_t m0) {
    Candidates allowed = to;
    for (int32_t i = s.Pairs[j0]; i >= 0 && !allowed.Empty();
         i = FSeen[static_cast<size_t>(i)].Next) {
      const PairSeen& seen = FSeen[static_cast<size_t>(i)];
      const auto source =
          static_cast<uint8_t>(seen.Source - m0 - FBody.FromBase);
      if (source >= kPointCount) {
        allowed = Candidates();
        break;
      }
      allowed &= shapes.Reach(source, seen.Destination, FBody.ToBase);
    }
    if (allowed.Empty())
      return;
    keptFrom.Add(m0);
    keptTo |= allowed;
  });
  from = keptFrom;
  to = keptTo;
  return !from.Empty();
}

Step LayoutSearch::Advance(LayoutState& s) {
  const int32_t p = s.Offset;
  if (p == FBody.Size || s.Records == FWindow)
    return Step::End;
  if (FBody.Size - p < 4)
    return Step::Dead;
  if (s.Records > 0 && !NarrowSquares(s, p))
    return Step::Dead;
  const auto j2 = static_cast<size_t>((p + 2) & 31);
  const uint8_t flags = FBody.Stored(p + 2);
  const bool root = s.Records == 0;
  Candidates plain, withLength;
  s.Sets[j2].ForEach([&](uint8_t m) {
    const auto f = static_cast<uint8_t>(flags - m);
    if (root && (f & kHasSibling) != 0)
      return;
    ((f & kHasLength) != 0 ? withLength : plain).Add(m);
  });
  FLengths.clear();
  if (!withLength.Empty() && FBody.Size - p >= 8) {
    ReadLengths(FBody, s.Sets, p, FLengths);
  }
  const size_t options = (plain.Empty() ? 0 : 1) + FLengths.size();
  if (options == 0)
    return Step::Dead;
  // Every reading but the first goes on the stack; the first goes on here.
  for (size_t i = FLengths.size(); i-- > 0;) {
    if (i == 0 && plain.Empty())
      break;
    LayoutState other = s;
    other.Sets[j2] = withLength;
    TakeLength(FBody, other.Sets, p, FLengths[i]);
    other.Offset = p + 8 + FLengths[i].Length;
    ++other.Records;
    FStack.push_back(other);
  }
  if (!plain.Empty()) {
    s.Sets[j2] = plain;
    s.Offset = p + 4;
  } else {
    s.Sets[j2] = withLength;
    TakeLength(FBody, s.Sets, p, FLengths[0]);
    s.Offset = p + 8 + FLengths[0].Length;
  }
  ++s.Records;
  return Step::Go;
}

bool LayoutSearch::Run(const CandidateSets& start,
                       std::vector<LayoutEnd>& ends) {
  LayoutState first;
  first.Sets = start;
  first.Pairs.fill(-1);
  FStack.push_back(first);
  const bool done = RunDepthFirst(
      FStack, FBudget, [this](LayoutState& s) { return Advance(s); },
      [&ends](const LayoutState& s) {
        if (ends.size() == kMaxLayouts)
          return false;
        ends.push_back({s.Sets, s.Records});
        return true;
      });
  return done && !ends.empty();
}

// ---------------------------------------------------------------------------
// Search 2: the game.

struct LineEntry {
  Move M;
  uint8_t Captured;
  int32_t Ply;
  int32_t Previous;  // the entry of the ply before, or -1 at the root
};

struct PendingEntry {
  int32_t Ply;
  int32_t Previous;
};

struct GameState {
  CandidateSets Sets;
  Board Position;
  int32_t Offset = 0;
  int32_t Records = 0;
  int32_t Moves = 0;
  int32_t Ply = -1;
  int32_t Line = -1;     // LineEntry of the last move on the current line
  int32_t Pending = -1;  // PendingEntry on top, or -1
  int8_t First = -1;     // the side that moved first, once known
  bool LastHasNext = true;
};

// One way to read a record: the flag class and the values that give it.
struct RecordReading {
  uint8_t Class;
  int32_t Length;     // index into the length readings, or -1
  int32_t MoveIndex;  // index into the move readings, or -1 for the root
};

struct MoveReading {
  uint8_t FromMask;
  uint8_t ToMask;
  Move M;
  Side Mover;
};

// More readings than this leave the mask too open to take any.
constexpr size_t kMaxReadings = 64;

class GameSearch {
 public:
  GameSearch(const MaskedBody& body, const std::array<uint8_t, 32>& points,
             int64_t budget)
      : FBody(body), FPoints(points), FBudget(budget) {}

  // Adds the readings of the whole body from `start` that `readings` does
  // not hold yet, keeping them by moves, most first, and only those within
  // kMoveMargin of the most; false when the budget ran out or there are
  // more than kMaxReadings. The budget is shared by every call.
  bool Run(const CandidateSets& start, std::vector<GameReading>& readings);

 private:
  Step Advance(GameState& s);
  void PlaceNode(GameState& s, int32_t& ply);
  void ReadMoves(const GameState& s, int32_t p, int32_t ply);
  void Apply(GameState& s, int32_t p, int32_t ply, uint8_t flagsClass,
             const Candidates& classSet, const LengthReading* length,
             const MoveReading* move);

  const MaskedBody& FBody;
  const std::array<uint8_t, 32>& FPoints;
  int64_t FBudget;
  std::vector<LineEntry> FLine;
  std::vector<PendingEntry> FPendingEntries;
  std::vector<GameState> FStack;
  std::vector<LengthReading> FLengths;
  std::vector<MoveReading> FMoves;
  std::vector<RecordReading> FReadings;
};

void GameSearch::PlaceNode(GameState& s, int32_t& ply) {
  if (s.LastHasNext) {
    ply = s.Ply + 1;
    return;
  }
  const PendingEntry& top = FPendingEntries[static_cast<size_t>(s.Pending)];
  ply = top.Ply;
  s.Pending = top.Previous;
  // Back along the line to the position the alternative is played from.
  while (s.Line >= 0 && FLine[static_cast<size_t>(s.Line)].Ply > ply - 1) {
    const LineEntry& e = FLine[static_cast<size_t>(s.Line)];
    s.Position.Undo(e.M, e.Captured);
    s.Line = e.Previous;
  }
}

void GameSearch::ReadMoves(const GameState& s, int32_t p, int32_t ply) {
  FMoves.clear();
  const auto j0 = static_cast<size_t>(p & 31);
  const auto j1 = static_cast<size_t>((p + 1) & 31);
  s.Sets[j0].ForEach([&](uint8_t m0) {
    const uint8_t from = FBody.Source(p, m0);
    if (from >= kPointCount)
      return;
    const uint8_t piece = s.Position.PieceAt(from);
    if (piece == Board::kNone)
      return;
    const Side mover = s.First < 0 ? SideOfPiece(piece)
                                   : SideAtPly(static_cast<Side>(s.First), ply);
    std::array<uint8_t, Board::kMaxTargets> targets;
    const int32_t count = s.Position.Targets(from, mover, targets);
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t to = targets[static_cast<size_t>(i)];
      // The mask value under which the destination byte reads `to`.
      const auto m1 =
          static_cast<uint8_t>(FBody.Stored(p + 1) - FBody.ToBase - to);
      if (s.Sets[j1].Has(m1))
        FMoves.push_back({m0, m1, {from, to}, mover});
    }
  });
}

void GameSearch::Apply(GameState& s, int32_t p, int32_t ply, uint8_t flagsClass,
                       const Candidates& classSet, const LengthReading* length,
                       const MoveReading* move) {
  s.Sets[static_cast<size_t>((p + 2) & 31)] = classSet;
  int32_t next = p + 4;
  if (length != nullptr) {
    TakeLength(FBody, s.Sets, p, *length);
    next = p + 8 + length->Length;
  }
  if (move != nullptr) {
    s.Sets[static_cast<size_t>(p & 31)] = Candidates::Only(move->FromMask);
    s.Sets[static_cast<size_t>((p + 1) & 31)] = Candidates::Only(move->ToMask);
    if (s.First < 0)
      s.First = static_cast<int8_t>(SideAtPly(move->Mover, ply));
    FLine.push_back({move->M, s.Position.Play(move->M), ply, s.Line});
    s.Line = static_cast<int32_t>(FLine.size() - 1);
    ++s.Moves;
  }
  if ((flagsClass & kHasSibling) != 0) {
    FPendingEntries.push_back({ply, s.Pending});
    s.Pending = static_cast<int32_t>(FPendingEntries.size() - 1);
  }
  s.LastHasNext = (flagsClass & kHasNext) != 0;
  s.Ply = ply;
  s.Offset = next;
  ++s.Records;
}

Step GameSearch::Advance(GameState& s) {
  const int32_t p = s.Offset;
  if (!s.LastHasNext && s.Pending < 0) {
    return p == FBody.Size ? Step::End : Step::Dead;
  }
  if (FBody.Size - p < 4)
    return Step::Dead;
  int32_t ply = 0;
  PlaceNode(s, ply);
  const bool root = s.Records == 0;
  if (!root) {
    ReadMoves(s, p, ply);
    if (FMoves.empty())
      return Step::Dead;
  }
  // The flag classes the flags byte can read as.
  std::array<Candidates, 8> byClass;
  const uint8_t flags = FBody.Stored(p + 2);
  s.Sets[static_cast<size_t>((p + 2) & 31)].ForEach([&](uint8_t m) {
    const auto f = static_cast<uint8_t>(flags - m);
    byClass[f >> 5].Add(m);
  });
  FLengths.clear();
  bool lengthsRead = false;
  std::vector<RecordReading>& readings = FReadings;
  readings.clear();
  for (const uint8_t c : kClassOrder) {
    if (byClass[c >> 5].Empty())
      continue;
    if (root && (c & kHasSibling) != 0)
      continue;
    const int32_t moveCount = root ? 1 : static_cast<int32_t>(FMoves.size());
    if ((c & kHasLength) != 0) {
      if (FBody.Size - p < 8)
        continue;
      if (!lengthsRead) {
        ReadLengths(FBody, s.Sets, p, FLengths);
        lengthsRead = true;
      }
      for (size_t l = 0; l < FLengths.size(); ++l) {
        for (int32_t k = 0; k < moveCount; ++k) {
          readings.push_back({c, static_cast<int32_t>(l), root ? -1 : k});
        }
      }
    } else {
      for (int32_t k = 0; k < moveCount; ++k) {
        readings.push_back({c, -1, root ? -1 : k});
      }
    }
  }
  if (readings.empty())
    return Step::Dead;
  // The first reading goes on in `s`; the others wait on the stack, the
  // second one on top.
  for (size_t i = readings.size(); i-- > 1;) {
    const RecordReading& r = readings[i];
    GameState other = s;
    Apply(
        other, p, ply, r.Class, byClass[r.Class >> 5],
        r.Length < 0 ? nullptr : &FLengths[static_cast<size_t>(r.Length)],
        r.MoveIndex < 0 ? nullptr : &FMoves[static_cast<size_t>(r.MoveIndex)]);
    FStack.push_back(std::move(other));
    if (--FBudget < 0)
      return Step::Dead;
  }
  const RecordReading& r = readings[0];
  Apply(s, p, ply, r.Class, byClass[r.Class >> 5],
        r.Length < 0 ? nullptr : &FLengths[static_cast<size_t>(r.Length)],
        r.MoveIndex < 0 ? nullptr : &FMoves[static_cast<size_t>(r.MoveIndex)]);
  return Step::Go;
}

bool GameSearch::Run(const CandidateSets& start,
                     std::vector<GameReading>& readings) {
  FStack.clear();
  GameState first;
  first.Sets = start;
  first.Position = Board(FPoints);
  FStack.push_back(first);
  return RunDepthFirst(
      FStack, FBudget, [this](GameState& s) { return Advance(s); },
      [&readings](const GameState& s) {
        const GameReading reading{s.Sets, s.Moves};
        if (std::find(readings.begin(), readings.end(), reading) !=
            readings.end()) {
          return true;
        }
        const int32_t best = readings.empty() ? 0 : readings.front().Moves;
        if (reading.Moves <= best - kMoveMargin)
          return true;
        readings.insert(
            std::upper_bound(readings.begin(), readings.end(), reading,
                             [](const GameReading& a, const GameReading& b) {
                               return a.Moves > b.Moves;
                             }),
            reading);
        // Readings far behind the best one are set aside.
        const int32_t floor = readings.front().Moves - kMoveMargin;
        while (readings.back().Moves <= floor)
          readings.pop_back();
        return readings.size() <= kMaxReadings;
      });
}

// Bounds of the work: records in the layout window, and steps of the two
// searches (a step reads one record).
constexpr int32_t kLayoutWindow = 512;
constexpr int64_t kLayoutBudget = 200000;
constexpr int64_t kGameBudget = 120000;
constexpr int32_t kLongestReading = 1 << 22;

}  // namespace

bool FindReadings(const MaskedBody& body,
                  const std::array<uint8_t, kPieceCount>& points,
                  const CandidateSets& start,
                  std::vector<GameReading>& readings) {
  // A reading takes a step a record, and the search keeps the moves it
  // played: a body of more than kLongestReading records is not searched.
  if (body.Size / 4 > kLongestReading)
    return false;
  std::vector<LayoutEnd> layouts;
  if (!LayoutSearch(body, kLayoutWindow, kLayoutBudget).Run(start, layouts)) {
    return false;
  }
  // The layouts that hold the most records first.
  std::stable_sort(layouts.begin(), layouts.end(),
                   [](const LayoutEnd& a, const LayoutEnd& b) {
                     return a.Records > b.Records;
                   });
  GameSearch game(body, points, kGameBudget + body.Size / 4);
  for (const LayoutEnd& layout : layouts) {
    // A layout that met the end of the body within the window holds at most
    // Records - 1 moves: none of its readings could contend.
    if (layout.Records < kLayoutWindow && !readings.empty() &&
        layout.Records - 1 <= readings.front().Moves - kMoveMargin) {
      continue;
    }
    if (!game.Run(layout.Sets, readings)) {
      return false;
    }
  }
  return true;
}

}  // namespace pelorin
