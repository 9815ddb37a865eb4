#include "xqf/mask_search.h"

#include <algorithm>
#include <unordered_set>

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
// the comment length they give; `Upper` false when its upper two bytes,
// which do not read 0, are taken for damage (a record of a damaged span).
struct LengthReading {
  uint8_t Low = 0;
  uint8_t High = 0;
  int32_t Length = 0;
  bool Upper = true;
};

// Where a body's bytes read as control bytes (IsControl) under the values
// of their mask bytes: for mask byte j and value m, the first byte at or
// after an offset, among those that mask byte j reads, that reads as a
// control byte under m. Worked out for a byte and value over the whole body
// once it has been asked as often as the body holds scans of kControlScan
// bytes, so that working it out costs no more than the scans it saves;
// kMaxOffsets offsets at most in all. Not known before, nor past that.
class ControlBytes {
 public:
  explicit ControlBytes(const MaskedBody& body) : FBody(body) {}

  // The offset of that byte at or after `from` (>= 0), body.Size when there
  // is none, -1 when it is not known.
  int32_t First(size_t j, uint8_t m, int32_t from) {
    if (FStart.empty()) {
      FStart.assign(32 * 128, -1);
      FAsked.assign(32 * 128, 0);
    }
    int32_t& start = FStart[j * 128 + m];
    if (start < 0 &&
        (++FAsked[j * 128 + m] < FBody.Size / kControlScan ||
         !Index(j, m, start))) {
      return -1;
    }
    // The first offset at or after `from` that mask byte j reads.
    const int32_t at = from + ((static_cast<int32_t>(j) - from) & 31);
    if (at >= FBody.Size)
      return FBody.Size;
    return FNext[static_cast<size_t>(start + (at >> 5))];
  }

 private:
  static constexpr size_t kMaxOffsets = size_t{1} << 20;

  // Appends, for each offset that mask byte j reads, the first control
  // byte at or after it under m; `start` where they begin.
  bool Index(size_t j, uint8_t m, int32_t& start) {
    const auto count = static_cast<size_t>(FBody.Size / 32 + 1);
    if (FNext.size() + count > kMaxOffsets)
      return false;
    start = static_cast<int32_t>(FNext.size());
    FNext.resize(FNext.size() + count);
    int32_t next = FBody.Size;
    for (size_t k = count; k-- > 0;) {
      const auto at = static_cast<int32_t>(32 * k + j);
      if (at < FBody.Size && IsControl(FBody.Plain(at, m)))
        next = at;
      FNext[static_cast<size_t>(start) + k] = next;
    }
    return true;
  }

  const MaskedBody& FBody;
  std::vector<int32_t> FStart;  // per mask byte and value, into FNext
  std::vector<int32_t> FAsked;  // per mask byte and value, while not known
  std::vector<int32_t> FNext;
};

// The first of the `count` bytes at `text` that reads as a control byte
// under the values that `sets` pin, or `count` when none does: the first 32
// bytes one by one (a comment is often short), then the first control byte
// that each pinned mask byte reads, looked up.
int64_t FirstControl(const MaskedBody& body, ControlBytes& control,
                     const CandidateSets& sets, int32_t text, int64_t count) {
  std::array<uint8_t, 32> values{};
  uint32_t pinned = 0;
  for (int32_t i = 0; i < 32; ++i) {
    const auto j = static_cast<size_t>((text + i) & 31);
    if (!sets[j].Single())
      continue;
    pinned |= uint32_t{1} << j;
    values[j] = sets[j].First();
    if (i < count && IsControl(body.Plain(text + i, values[j])))
      return i;
  }
  int64_t first = count;
  for (size_t j = 0; j < 32 && first > 32; ++j) {
    if ((pinned >> j & 1) == 0)
      continue;
    const int32_t at = control.First(j, values[j], text + 32);
    if (at >= 0) {
      first = std::min<int64_t>(first, at - text);
      continue;
    }
    // Not known: the bytes that mask byte j reads, one by one.
    for (int64_t i = 32 + ((static_cast<int64_t>(j) - text) & 31); i < first;
         i += 32) {
      if (IsControl(body.Plain(text + static_cast<int32_t>(i), values[j])))
        first = i;
    }
  }
  return first;
}

// The most bytes a comment at `text` may take: up to the end of the body,
// and, as a comment holds no control byte but NUL, tab, line feed and
// carriage return, before the first byte that reads as one under the mask
// values already known (within kControlScan bytes; not when `scanControl`
// is false, for a comment that may hold damage). Only the first `enough`
// bytes are looked at: a caller that reads no comment longer than that
// needs no more, and is given the room up to the end when they hold none.
int64_t CommentRoom(const MaskedBody& body, ControlBytes& control,
                    const CandidateSets& sets, int32_t text,
                    bool scanControl = true, int64_t enough = kControlScan) {
  const int64_t room = int64_t{body.Size} - text;
  if (!scanControl)
    return room;
  const int64_t scan = std::min({room, kControlScan, enough});
  if (scan <= 0)
    return room;
  const int64_t first = FirstControl(body, control, sets, text, scan);
  return first < scan ? first : room;
}

// The largest length that the length field at `field` stores under `sets`
// (the upper two bytes left out).
int64_t LargestStored(const MaskedBody& body, const CandidateSets& sets,
                      int32_t field) {
  int64_t high = -1, low = -1;
  sets[static_cast<size_t>((field + 1) & 31)].ForEach([&](uint8_t m) {
    high = std::max<int64_t>(high, body.Plain(field + 1, m));
  });
  sets[static_cast<size_t>(field & 31)].ForEach(
      [&](uint8_t m) { low = std::max<int64_t>(low, body.Plain(field, m)); });
  return high < 0 || low < 0 ? -1 : high << 8 | low;
}

// Adds to `out` the readings of the two lower bytes of the length field of
// the record at `p` under `sets`, the upper two read 0 (`upperZero` false:
// taken for damage), as ReadLengths reads them: the comment, at least one
// byte long, lies within the body.
void ReadLowerLengths(const MaskedBody& body, ControlBytes& control,
                      const CandidateSets& sets, int32_t p, bool scanControl,
                      bool upperZero, std::vector<LengthReading>& out) {
  const int32_t field = p + kLengthAt;  // its bytes, lowest first
  const auto j = [field](int32_t k) {
    return static_cast<size_t>((field + k) & 31);
  };
  // No reading is longer than the largest stored length gives.
  const int64_t longest = LargestStored(body, sets, field) - body.CommentKey;
  if (longest < 1)
    return;
  const int64_t room = CommentRoom(
      body, control, sets, p + kRecordWithLengthSize, scanControl, longest);
  // The stored length lies in CommentKey + 1 .. CommentKey + room, so its
  // upper byte in a few values only: each of those first.
  const int64_t least = int64_t{body.CommentKey} + 1;
  const int64_t most = int64_t{body.CommentKey} + room;
  sets[j(1)].ForEach([&](uint8_t high) {
    const int64_t upper = int64_t{body.Plain(field + 1, high)} << 8;
    if (upper + 255 < least || upper > most)
      return;
    sets[j(0)].ForEach([&](uint8_t low) {
      const int64_t stored = upper | body.Plain(field, low);
      if (stored >= least && stored <= most) {
        out.push_back(
            {low, high, static_cast<int32_t>(stored - least + 1), upperZero});
      }
    });
  });
}

// Whether the upper two bytes of the length field of the record at `p` may
// read 0 under `sets`.
bool UpperMayReadZero(const MaskedBody& body, const CandidateSets& sets,
                      int32_t p) {
  const int32_t field = p + kLengthAt;
  return sets[static_cast<size_t>((field + 2) & 31)].Has(
             body.Stored(field + 2)) &&
         sets[static_cast<size_t>((field + 3) & 31)].Has(
             body.Stored(field + 3));
}

// The readings of the length field of the record at `p` (its 8 bytes in the
// body) under `sets`: the upper two bytes read 0, and the comment, at least
// one byte long, lies within the body.
void ReadLengths(const MaskedBody& body, ControlBytes& control,
                 const CandidateSets& sets, int32_t p,
                 std::vector<LengthReading>& out, bool scanControl = true) {
  out.clear();
  if (UpperMayReadZero(body, sets, p))
    ReadLowerLengths(body, control, sets, p, scanControl, true, out);
}

// The readings of the length field of a record of a damaged span at `p`:
// as ReadLengths, but when its upper two bytes read 0 under no values of
// `sets` and the records before pin the lower two, the upper two are taken
// for the damage and the lower two read alone. Four bytes overwritten from
// the upper bytes on leave the lower two, and so where the next record
// starts, as written; a reading for each value of open lower bytes would
// spend the search's steps on spans that mostly lead nowhere.
void ReadSpanLengths(const MaskedBody& body, ControlBytes& control,
                     const CandidateSets& sets, int32_t p,
                     std::vector<LengthReading>& out) {
  out.clear();
  const bool upperZero = UpperMayReadZero(body, sets, p);
  const auto pinned = [&](int32_t k) {
    return sets[static_cast<size_t>((p + kLengthAt + k) & 31)].Single();
  };
  if (upperZero || (pinned(0) && pinned(1)))
    ReadLowerLengths(body, control, sets, p, false, upperZero, out);
}

// Whether the length field of the record at `p` (its 8 bytes in the body)
// may read, under `sets`, as a comment that runs past the end of the body:
// the upper two bytes read 0, the length is beyond the bytes left, and none
// of those reads as a control byte under the values already known.
bool MayRunPastEnd(const MaskedBody& body, ControlBytes& control,
                   const CandidateSets& sets, int32_t p) {
  if (!UpperMayReadZero(body, sets, p))
    return false;
  const int32_t field = p + kLengthAt;
  const int32_t text = p + kRecordWithLengthSize;
  const int64_t room = int64_t{body.Size} - text;
  return LargestStored(body, sets, field) > int64_t{body.CommentKey} + room &&
         CommentRoom(body, control, sets, text) == room;
}

// Narrows `sets` to a length reading of the record at `p`.
void TakeLength(const MaskedBody& body, CandidateSets& sets, int32_t p,
                const LengthReading& r) {
  const int32_t field = p + kLengthAt;
  sets[static_cast<size_t>(field & 31)] = Candidates::Only(r.Low);
  sets[static_cast<size_t>((field + 1) & 31)] = Candidates::Only(r.High);
  for (int32_t k = 2; k < 4 && r.Upper; ++k) {
    sets[static_cast<size_t>((field + k) & 31)] =
        Candidates::Only(body.Stored(field + k));
  }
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

// Narrows a source byte's values `from` to those for which `allowed`, the
// destination values that go with one, holds any, and `to` to the values
// that go with some kept source value. False when no source value is left.
template <typename Allowed>
bool KeepPairs(Candidates& from, Candidates& to, Allowed allowed) {
  Candidates keptFrom, keptTo;
  from.ForEach([&](uint8_t m0) {
    const Candidates destinations = allowed(m0);
    if (destinations.Empty())
      return;
    keptFrom.Add(m0);
    keptTo |= destinations;
  });
  from = keptFrom;
  to = keptTo;
  return !from.Empty();
}

// More layouts than this leave the records too open to pin a mask.
constexpr size_t kMaxLayouts = 128;

class LayoutSearch {
 public:
  LayoutSearch(const MaskedBody& body, int32_t window, int64_t budget)
      : FBody(body), FControl(body), FWindow(window), FBudget(budget) {}

  // Every layout of the window, with the sets it leaves; false when there is
  // none, or too many, or the budget ran out.
  bool Run(const CandidateSets& start, std::vector<LayoutEnd>& ends);
  // The values that some layout of the window allows, however many layouts
  // there are, into `any`; false when there is none or the budget ran out.
  // With `ends`, also every layout there, when there are at most
  // kMaxLayouts (else none).
  bool RunUnion(const CandidateSets& start, CandidateSets& any,
                std::vector<LayoutEnd>* ends = nullptr);
  // After Run: whether the search ended with no layout, within its bounds.
  bool FoundNone() const { return FFoundNone; }
  int64_t BudgetLeft() const { return FBudget; }

 private:
  // The values of a record's flags byte that read it without a length field
  // and with one (never an alternative to the root).
  struct FlagValues {
    Candidates Plain;
    Candidates WithLength;
  };

  Step Advance(LayoutState& s);
  bool NarrowSquares(LayoutState& s, int32_t p);
  // The values of `to` under which the records seen at a source byte's mask
  // position, from the pair `last` back, are each a move's shape with `m0`
  // for the source byte.
  Candidates ShapedDestinations(int32_t last, uint8_t m0,
                                const Candidates& to) const;
  FlagValues SplitFlags(const LayoutState& s, int32_t p) const;
  // Reads the record at `p` with `flagValues` for its flags byte and, when
  // given, `length` for its length field; `s` moves to the next record.
  void TakeRecord(LayoutState& s, int32_t p, const Candidates& flagValues,
                  const LengthReading* length);

  const MaskedBody& FBody;
  ControlBytes FControl;
  const int32_t FWindow;
  int64_t FBudget;
  std::vector<PairSeen> FSeen;
  std::vector<LayoutState> FStack;
  std::vector<LengthReading> FLengths;
  bool FFoundNone = false;
};

bool LayoutSearch::NarrowSquares(LayoutState& s, int32_t p) {
  const int32_t sourceAt = p + kSourceAt, destinationAt = p + kDestinationAt;
  const auto j0 = static_cast<size_t>(sourceAt & 31);
  const auto j1 = static_cast<size_t>(destinationAt & 31);
  Candidates& from = s.Sets[j0];
  Candidates& to = s.Sets[j1];
  from &=
      Candidates::Reading(FBody.Stored(sourceAt), FBody.FromBase, kPointCount);
  to &= Candidates::Reading(FBody.Stored(destinationAt), FBody.ToBase,
                            kPointCount);
  if (from.Empty() || to.Empty())
    return false;
  FSeen.push_back(
      {FBody.Stored(sourceAt), FBody.Stored(destinationAt), s.Pairs[j0]});
  s.Pairs[j0] = static_cast<int32_t>(FSeen.size() - 1);
  // Keep the pairs of values under which every record seen at this
  // position is a move's shape: for each source value, the destination
  // values that every record allows.
  return KeepPairs(from, to, [&](uint8_t m0) {
    return ShapedDestinations(s.Pairs[j0], m0, to);
  });
}

Candidates LayoutSearch::ShapedDestinations(int32_t last, uint8_t m0,
                                            const Candidates& to) const {
  const ShapeTargets& shapes = Shapes();
  Candidates allowed = to;
  for (int32_t i = last; i >= 0 && !allowed.Empty();
       i = FSeen[static_cast<size_t>(i)].Next) {
    const PairSeen& seen = FSeen[static_cast<size_t>(i)];
    const auto source = static_cast<uint8_t>(seen.Source - m0 - FBody.FromBase);
    if (source >= kPointCount)
      return Candidates();
    allowed &= shapes.Reach(source, seen.Destination, FBody.ToBase);
  }
  return allowed;
}

Step LayoutSearch::Advance(LayoutState& s) {
  const int32_t p = s.Offset;
  if (p == FBody.Size || s.Records == FWindow)
    return Step::End;
  if (FBody.Size - p < kRecordSize<Layout::Keyed>)
    return Step::Dead;
  if (s.Records > 0 && !NarrowSquares(s, p))
    return Step::Dead;
  const FlagValues flags = SplitFlags(s, p);
  FLengths.clear();
  if (!flags.WithLength.Empty() && FBody.Size - p >= kRecordWithLengthSize) {
    ReadLengths(FBody, FControl, s.Sets, p, FLengths);
  }
  if (flags.Plain.Empty() && FLengths.empty())
    return Step::Dead;
  // Every reading but the first goes on the stack; the first goes on here.
  const size_t firstOnStack = flags.Plain.Empty() ? 1 : 0;
  for (size_t i = FLengths.size(); i-- > firstOnStack;) {
    LayoutState other = s;
    TakeRecord(other, p, flags.WithLength, &FLengths[i]);
    FStack.push_back(other);
  }
  if (!flags.Plain.Empty()) {
    TakeRecord(s, p, flags.Plain, nullptr);
  } else {
    TakeRecord(s, p, flags.WithLength, &FLengths[0]);
  }
  return Step::Go;
}

LayoutSearch::FlagValues LayoutSearch::SplitFlags(const LayoutState& s,
                                                  int32_t p) const {
  const uint8_t flags = FBody.Stored(p + kFlagsAt);
  const bool root = s.Records == 0;
  FlagValues values;
  s.Sets[static_cast<size_t>((p + kFlagsAt) & 31)].ForEach([&](uint8_t m) {
    const auto f = static_cast<uint8_t>(flags - m);
    if (root && (f & kHasSibling) != 0)
      return;
    ((f & kHasLength) != 0 ? values.WithLength : values.Plain).Add(m);
  });
  return values;
}

void LayoutSearch::TakeRecord(LayoutState& s, int32_t p,
                              const Candidates& flagValues,
                              const LengthReading* length) {
  s.Sets[static_cast<size_t>((p + kFlagsAt) & 31)] = flagValues;
  if (length != nullptr) {
    TakeLength(FBody, s.Sets, p, *length);
    s.Offset = p + kRecordWithLengthSize + length->Length;
  } else {
    s.Offset = p + kRecordSize<Layout::Keyed>;
  }
  ++s.Records;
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
  FFoundNone = done && ends.empty();
  return done && !ends.empty();
}

bool LayoutSearch::RunUnion(const CandidateSets& start, CandidateSets& any,
                            std::vector<LayoutEnd>* ends) {
  LayoutState first;
  first.Sets = start;
  first.Pairs.fill(-1);
  FStack.push_back(first);
  any = CandidateSets();
  bool found = false;
  bool many = false;
  const bool done = RunDepthFirst(
      FStack, FBudget, [this](LayoutState& s) { return Advance(s); },
      [&](const LayoutState& s) {
        for (size_t j = 0; j < 32; ++j)
          any[j] |= s.Sets[j];
        found = true;
        many = many || ends == nullptr || ends->size() == kMaxLayouts;
        if (!many)
          ends->push_back({s.Sets, s.Records});
        return true;
      });
  if (many && ends != nullptr)
    ends->clear();
  return done && found;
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
  int8_t LastAdds = 0;  // records the last record announced: next, sibling
  int32_t Count = 0;    // legal moves, and records checked after a damaged span
  // Past a damaged span (FindDamagedReadings): the tree is followed by the
  // records still announced, Open, as if the span's records announced none;
  // they announce 0 to Slack more. The tree must stay open before every
  // record and close at the end of the body.
  bool Jumped = false;
  int8_t FreeLeft = 0;  // records of the span still to pass
  int32_t Open = 0;
  int32_t MinOpen = INT32_MAX;  // Open before each record past the span
  int32_t Slack = 0;
  int32_t Before = 0;  // legal moves before the span
  int32_t SpanSets = -1;  // the sets before the span, in FSpanSets
  // The mask bytes read as a square by one legal move, and by more.
  uint32_t SquareOnce = 0;
  uint32_t SquareMore = 0;
  uint32_t LastSquares = 0;  // of the last move played
  uint32_t LastLength = 0;   // of the last record's length field
  // Of a damaged body: where the last record read lies, and the values of
  // its fields (kFieldAt) before it was read.
  int32_t LastAt = 0;
  std::array<Candidates, 7> LastBefore;
};

// The bytes of a record that are read: squares, flags, length field.
constexpr std::array<int32_t, 7> kFieldAt = {
    kSourceAt,     kDestinationAt, kFlagsAt,     kLengthAt,
    kLengthAt + 1, kLengthAt + 2,  kLengthAt + 3};

uint64_t ReverseBits(uint64_t w) {
  w = (w >> 1 & 0x5555555555555555) | (w & 0x5555555555555555) << 1;
  w = (w >> 2 & 0x3333333333333333) | (w & 0x3333333333333333) << 2;
  w = (w >> 4 & 0x0F0F0F0F0F0F0F0F) | (w & 0x0F0F0F0F0F0F0F0F) << 4;
  return __builtin_bswap64(w);
}

// A set of points 0..89: the values 0..127 of a mask byte's set hold them.
using PointSet = Candidates;

// For each piece and point, the points it may move to from there on a board
// that holds nothing else: those it may move to on any board.
class PieceReach {
 public:
  PieceReach() {
    for (int32_t piece = 0; piece < kPieceCount; ++piece) {
      for (int32_t from = 0; from < kPointCount; ++from)
        Fill(static_cast<uint8_t>(piece), static_cast<uint8_t>(from));
    }
  }
  const PointSet& From(uint8_t piece, uint8_t from) const {
    return FReach[piece][from];
  }

 private:
  void Fill(uint8_t piece, uint8_t from) {
    std::array<uint8_t, kPieceCount> points;
    points.fill(kPointCount);
    points[piece] = from;
    std::array<uint8_t, Board::kMaxTargets> to;
    const int32_t n = Board(points).Targets(from, SideOfPiece(piece), to);
    for (int32_t i = 0; i < n; ++i)
      FReach[piece][from].Add(to[static_cast<size_t>(i)]);
  }

  std::array<std::array<PointSet, kPointCount>, kPieceCount> FReach{};
};

const PieceReach& Reach() {
  static const PieceReach reach;
  return reach;
}

// How many records ahead RefutedAhead looks: a mask byte that a record's
// square pins is read again 32 bytes on, 8 plain records.
constexpr int32_t kLookAhead = 8;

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

// A length index: the body ends inside the length field or the comment.
constexpr int32_t kToEnd = -2;

// More readings than this leave the mask too open to take any. A few mask
// bytes that one move each reads, multiplied, make hundreds of readings
// that the comments may still tell apart (they are read beside the first,
// each over the whole body): a small body keeps more of them, as many as
// kReadingWork bytes of body read once for each, kMostReadings at most,
// while the best has kMinMoves moves (fewer are not taken alone, and the
// body is then searched again as a damaged one). A damaged body keeps
// kFewReadings: few of its readings may contend.
constexpr size_t kMostReadings = 2048;
constexpr int64_t kReadingWork = int64_t{1} << 20;

size_t MaxReadings(const MaskedBody& body, bool damaged) {
  if (damaged)
    return kFewReadings;
  const int64_t bySize = kReadingWork / std::max(body.Size, 1);
  return static_cast<size_t>(std::clamp<int64_t>(
      bySize, kFewReadings, kMostReadings));
}

// Damaged spans that one game search may start, each keeping the sets that
// the records before it left (512 bytes): 8 MiB at most.
constexpr size_t kMaxSpans = size_t{1} << 14;

// What makes two readings the same, hashed: their moves and sets.
uint64_t ReadingKey(const GameReading& reading) {
  uint64_t key = static_cast<uint64_t>(reading.Moves);
  for (const Candidates& set : reading.Sets) {
    for (const uint64_t word : set.Words())
      key = (key ^ word) * 0x100000001B3ULL + (key >> 29);
  }
  return key;
}

// The readings kept by a game search, most moves first, and the keys of
// those kept, so that a new reading is compared only with those that may
// be the same.
class KeptReadings {
 public:
  KeptReadings(std::vector<GameReading>& readings, size_t most)
      : FReadings(readings), FMost(most) {
    for (const GameReading& r : FReadings)
      FKeys.insert(ReadingKey(r));
  }
  // Adds `reading` unless it is held or has kMoveMargin moves fewer than
  // the best; sets aside those that fall that far behind it. False when
  // more than the most readings are left.
  bool Keep(const GameReading& reading);

 private:
  std::vector<GameReading>& FReadings;
  const size_t FMost;
  // Of every reading kept so far, those set aside included.
  std::unordered_set<uint64_t> FKeys;
};

bool KeptReadings::Keep(const GameReading& reading) {
  const uint64_t key = ReadingKey(reading);
  const auto same =
      FKeys.insert(key).second
          ? FReadings.end()
          : std::find(FReadings.begin(), FReadings.end(), reading);
  if (same != FReadings.end()) {
    // What the records before the damage settle, as little as either says.
    for (size_t j = 0; j < 32; ++j)
      same->Settled[j] |= reading.Settled[j];
    return true;
  }
  const int32_t best = FReadings.empty() ? 0 : FReadings.front().Moves;
  if (reading.Moves <= best - kMoveMargin)
    return true;
  FReadings.insert(
      std::upper_bound(FReadings.begin(), FReadings.end(), reading,
                       [](const GameReading& a, const GameReading& b) {
                         return a.Moves > b.Moves;
                       }),
      reading);
  // Readings far behind the best one are set aside.
  const int32_t floor = FReadings.front().Moves - kMoveMargin;
  while (FReadings.back().Moves <= floor)
    FReadings.pop_back();
  const bool many = FReadings.front().Moves >= kMinMoves;
  return FReadings.size() <= (many ? FMost : kFewReadings);
}

class GameSearch {
 public:
  GameSearch(const MaskedBody& body, const std::array<uint8_t, 32>& points,
             int64_t budget, bool damaged = false)
      : FBody(body),
        FControl(body),
        FPoints(points),
        FBudget(budget),
        FDamaged(damaged) {}

  // Adds the readings of the whole body from `start` that `readings` does
  // not hold yet, keeping them by moves, most first, and only those within
  // kMoveMargin of the most; false when the budget ran out or there are
  // more than MaxReadings. The budget is shared by every call.
  bool Run(const CandidateSets& start, std::vector<GameReading>& readings);
  int64_t BudgetLeft() const { return FBudget; }

 private:
  Step Advance(GameState& s);
  Step AdvanceInGame(GameState& s);
  // Advance when the record at `s`'s offset may start a span and `s` need
  // not be kept: the last record announced a next one, and this one pins no
  // mask byte alone.
  Step AdvanceInPlace(GameState& s);
  // Whether the record at `s`'s offset reads a square, its flag class or a
  // comment length with a mask byte that the records before leave open: its
  // move may then be damage read as a move.
  bool PinsAlone(const GameState& s) const;
  // Whether a record ahead of `s`, on the line that `s` plays straight on,
  // cannot read as a move, so that no reading goes on from `s` (see the
  // .cpp). Takes a step of the budget.
  bool RefutedAhead(const GameState& s);
  // Whether the record at `q`, `i` records ahead of `s` on its line, may
  // read as a move of the side to move there: from a point that holds a
  // piece of that side now, or one of `landing`, the points that the records
  // between may move a piece to. Into `reached`, the points it may move to.
  bool MayMoveAhead(const GameState& s, int32_t q, int32_t i,
                    const PointSet& landing, PointSet& reached) const;
  // The points that the destination byte of the record at `q` reads under
  // `sets`.
  PointSet Destinations(const CandidateSets& sets, int32_t q) const;
  // Whether a value of the source byte of the record at `q`, `i` records
  // ahead of `s`, reads a point that holds a piece of the side to move there
  // now.
  bool SourceHeld(const GameState& s, int32_t q, int32_t i) const;
  // Whether every value of the flags byte of the record at `q` reads a
  // class with a next move and no length field.
  bool ReadsPlainNext(const CandidateSets& sets, int32_t q) const;
  void PlaceNode(GameState& s, int32_t& ply);
  void ReadMoves(const GameState& s, int32_t p, int32_t ply);
  // Into `held`, in order, the values of the source byte of the record at
  // `source` - kSourceAt that read a square holding a piece; how many. Most
  // read an empty square: they are passed over without a branch each.
  size_t SourcesHeld(const GameState& s, int32_t source,
                     std::array<uint8_t, 128>& held) const;
  // ReadMoves when `m1` is the one value left for the destination byte:
  // each source value's move checked alone, in the same order.
  void ReadMovesTo(const GameState& s, int32_t p, int32_t ply, uint8_t m1);
  // The flag classes the flags byte of the record at `p` can read as, each
  // with the mask values that give it.
  std::array<Candidates, 8> FlagClasses(const CandidateSets& sets,
                                        int32_t p) const;
  // Into FReadings, every way to read the record at `p`: a flag class, a
  // length reading when the class has one, a move unless it is the root.
  void ListReadings(const GameState& s, int32_t p, bool root,
                    const std::array<Candidates, 8>& byClass);
  void AddReadings(uint8_t flagsClass, int32_t length, bool root);
  // Takes FReadings of the record at `p`: the first goes on in `s`, the
  // others wait on the stack, the second one on top. False when the budget
  // ran out.
  bool TakeReadings(GameState& s, int32_t p, int32_t ply,
                    const std::array<Candidates, 8>& byClass);
  // Reads the record at `p` as `r`, `classSet` the values of its flags
  // byte; `s` moves to the next record.
  void Apply(GameState& s, int32_t p, int32_t ply, const RecordReading& r,
             const Candidates& classSet);
  void PlayMove(GameState& s, int32_t p, int32_t ply, const MoveReading& move);
  // Whether a reading of a damaged body may end here, the body ending with
  // the tree open.
  bool MayEndCut(const GameState& s) const {
    return FDamaged && s.Moves >= kSpanFrom;
  }
  // Pushes `s` as a reading whose damaged span starts at its next record;
  // with `previousToo`, the flags of the record before it are damaged too.
  void StartSpan(const GameState& s, bool previousToo);
  Step AdvancePastSpan(GameState& s);
  // Into FReadings, the ways to read a record of the damaged span at `p`:
  // no flags, or a length field, read every way its values allow.
  void ListSpanReadings(const GameState& s, int32_t p);
  // Into FReadings, the ways to read the record at `p` past the span: each
  // flag class `byClass` allows, with each length reading where it has one.
  void ListPastSpanReadings(const GameState& s, int32_t p,
                            const std::array<Candidates, 8>& byClass);
  // Narrows the values of the squares of the record at `p` to those that
  // read a move some piece could make; false when none does.
  bool NarrowShape(CandidateSets& sets, int32_t p) const;
  void ApplyPastSpan(GameState& s, int32_t p, const RecordReading& r,
                     const Candidates* classSet);
  // The values that the records before the damage allow: before the span,
  // or, of a damaged body whose tree closes at its end, before its last
  // record.
  CandidateSets Settled(const GameState& s) const;
  // Whether the tree past the span closes at the end of the body.
  static bool ClosesPastSpan(const GameState& s) {
    const int32_t added = -s.Open;
    return added >= 0 && added <= s.Slack &&
           (s.MinOpen == INT32_MAX || s.MinOpen + added >= 1);
  }

  const MaskedBody& FBody;
  ControlBytes FControl;
  const std::array<uint8_t, 32>& FPoints;
  int64_t FBudget;
  const bool FDamaged;
  std::vector<LineEntry> FLine;
  std::vector<PendingEntry> FPendingEntries;
  std::vector<GameState> FStack;
  std::vector<CandidateSets> FSpanSets;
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

// The side that moves `piece` at `ply` of `s`: its own side while the side
// to move first is open.
Side Mover(const GameState& s, uint8_t piece, int32_t ply) {
  return s.First < 0 ? SideOfPiece(piece)
                     : SideAtPly(static_cast<Side>(s.First), ply);
}

void GameSearch::ReadMoves(const GameState& s, int32_t p, int32_t ply) {
  FMoves.clear();
  const int32_t source = p + kSourceAt, destination = p + kDestinationAt;
  const auto j1 = static_cast<size_t>(destination & 31);
  if (s.Sets[j1].Single()) {
    ReadMovesTo(s, p, ply, s.Sets[j1].First());
    return;
  }
  std::array<uint8_t, 128> held;
  const size_t count = SourcesHeld(s, source, held);
  for (size_t k = 0; k < count; ++k) {
    const uint8_t m0 = held[k];
    const uint8_t from = FBody.Source(source, m0);
    const uint8_t piece = s.Position.PieceAt(from);
    const Side mover = Mover(s, piece, ply);
    std::array<uint8_t, Board::kMaxTargets> targets;
    const int32_t n = s.Position.Targets(from, mover, targets);
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t to = targets[static_cast<size_t>(i)];
      // The mask value under which the destination byte reads `to`.
      const auto m1 =
          static_cast<uint8_t>(FBody.Stored(destination) - FBody.ToBase - to);
      if (s.Sets[j1].Has(m1))
        FMoves.push_back({m0, m1, {from, to}, mover});
    }
  }
}

size_t GameSearch::SourcesHeld(const GameState& s, int32_t source,
                               std::array<uint8_t, 128>& held) const {
  size_t count = 0;
  s.Sets[static_cast<size_t>(source & 31)].ForEach([&](uint8_t m0) {
    const uint8_t from = FBody.Source(source, m0);
    const bool onBoard = from < kPointCount;
    const uint8_t piece = s.Position.PieceAt(onBoard ? from : 0);
    held[count] = m0;
    count += static_cast<size_t>(onBoard & (piece != Board::kNone));
  });
  return count;
}

void GameSearch::ReadMovesTo(const GameState& s, int32_t p, int32_t ply,
                             uint8_t m1) {
  const int32_t source = p + kSourceAt;
  const uint8_t to = FBody.Destination(p + kDestinationAt, m1);
  if (to >= kPointCount)
    return;
  std::array<uint8_t, 128> held;
  const size_t count = SourcesHeld(s, source, held);
  for (size_t k = 0; k < count; ++k) {
    const uint8_t from = FBody.Source(source, held[k]);
    const uint8_t piece = s.Position.PieceAt(from);
    const Side mover = Mover(s, piece, ply);
    if (s.Position.IsPseudoLegal({from, to}, mover))
      FMoves.push_back({held[k], m1, {from, to}, mover});
  }
}

void GameSearch::Apply(GameState& s, int32_t p, int32_t ply,
                       const RecordReading& r, const Candidates& classSet) {
  if (FDamaged) {
    s.LastAt = p;
    for (size_t i = 0; i < kFieldAt.size(); ++i)
      s.LastBefore[i] = s.Sets[static_cast<size_t>((p + kFieldAt[i]) & 31)];
  }
  s.Sets[static_cast<size_t>((p + kFlagsAt) & 31)] = classSet;
  int32_t next = p + kRecordSize<Layout::Keyed>;
  s.LastLength = 0;
  if (r.Length >= 0) {
    const LengthReading& length = FLengths[static_cast<size_t>(r.Length)];
    TakeLength(FBody, s.Sets, p, length);
    next = p + kRecordWithLengthSize + length.Length;
    for (int32_t k = kLengthAt; k < kRecordWithLengthSize; ++k)
      s.LastLength |= uint32_t{1} << ((p + k) & 31);
  } else if (r.Length == kToEnd) {
    next = FBody.Size;
  }
  if (r.MoveIndex >= 0)
    PlayMove(s, p, ply, FMoves[static_cast<size_t>(r.MoveIndex)]);
  if ((r.Class & kHasSibling) != 0) {
    FPendingEntries.push_back({ply, s.Pending});
    s.Pending = static_cast<int32_t>(FPendingEntries.size() - 1);
  }
  s.LastHasNext = (r.Class & kHasNext) != 0;
  s.LastAdds = static_cast<int8_t>(((r.Class & kHasNext) != 0 ? 1 : 0) +
                                   ((r.Class & kHasSibling) != 0 ? 1 : 0));
  s.Ply = ply;
  s.Offset = next;
  ++s.Records;
}

void GameSearch::PlayMove(GameState& s, int32_t p, int32_t ply,
                          const MoveReading& move) {
  s.Sets[static_cast<size_t>((p + kSourceAt) & 31)] =
      Candidates::Only(move.FromMask);
  s.Sets[static_cast<size_t>((p + kDestinationAt) & 31)] =
      Candidates::Only(move.ToMask);
  if (s.First < 0)
    s.First = static_cast<int8_t>(SideAtPly(move.Mover, ply));
  FLine.push_back({move.M, s.Position.Play(move.M), ply, s.Line});
  s.Line = static_cast<int32_t>(FLine.size() - 1);
  ++s.Moves;
  ++s.Count;
  s.LastSquares = 0;
  for (const int32_t at : {p + kSourceAt, p + kDestinationAt}) {
    const uint32_t bit = uint32_t{1} << (at & 31);
    s.SquareMore |= s.SquareOnce & bit;
    s.SquareOnce |= bit;
    s.LastSquares |= bit;
  }
}

std::array<Candidates, 8> GameSearch::FlagClasses(const CandidateSets& sets,
                                                  int32_t p) const {
  std::array<Candidates, 8> byClass;
  const uint8_t flags = FBody.Stored(p + kFlagsAt);
  sets[static_cast<size_t>((p + kFlagsAt) & 31)].ForEach([&](uint8_t m) {
    const auto f = static_cast<uint8_t>(flags - m);
    byClass[f >> 5].Add(m);
  });
  return byClass;
}

void GameSearch::ListReadings(const GameState& s, int32_t p, bool root,
                              const std::array<Candidates, 8>& byClass) {
  FLengths.clear();
  FReadings.clear();
  bool lengthsRead = false;
  for (const uint8_t c : kClassOrder) {
    if (byClass[c >> 5].Empty() || (root && (c & kHasSibling) != 0))
      continue;
    if ((c & kHasLength) == 0) {
      AddReadings(c, -1, root);
      continue;
    }
    if (FBody.Size - p < kRecordWithLengthSize) {
      if (FDamaged)
        AddReadings(c, kToEnd, root);  // the body ends in the length field
      continue;
    }
    if (!lengthsRead) {
      ReadLengths(FBody, FControl, s.Sets, p, FLengths);
      lengthsRead = true;
    }
    for (size_t l = 0; l < FLengths.size(); ++l)
      AddReadings(c, static_cast<int32_t>(l), root);
    if (FDamaged && MayRunPastEnd(FBody, FControl, s.Sets, p))
      AddReadings(c, kToEnd, root);
  }
}

void GameSearch::AddReadings(uint8_t flagsClass, int32_t length, bool root) {
  const int32_t moveCount = root ? 1 : static_cast<int32_t>(FMoves.size());
  for (int32_t k = 0; k < moveCount; ++k)
    FReadings.push_back({flagsClass, length, root ? -1 : k});
}

// In a damaged body, a damaged span may start at a record where the game
// cannot be read on or the tree has closed before the end (or at the record
// before, whose flags it may have hit), and at a record whose move leans on
// a mask byte that it alone pins, where the damage may read as a move.
Step GameSearch::Advance(GameState& s) {
  if (s.Jumped)
    return AdvancePastSpan(s);
  const int32_t p = s.Offset;
  const bool treeOpen = s.LastHasNext || s.Pending >= 0;
  if (!MayEndCut(s) || FBody.Size - p < kRecordSize<Layout::Keyed>)
    return AdvanceInGame(s);
  if (!treeOpen) {
    // The tree closed before the end: the flags of its last record may be
    // damaged.
    StartSpan(s, true);
    --FBudget;
    return Step::Dead;
  }
  const bool pins = PinsAlone(s);
  if (s.LastHasNext && !pins)
    return AdvanceInPlace(s);
  const GameState before = s;
  const Step step = AdvanceInGame(s);
  if (step == Step::Dead) {
    StartSpan(before, false);
    StartSpan(before, true);
    FBudget -= 2;
  } else if (pins) {
    StartSpan(before, false);
    --FBudget;
  }
  return step;
}

// With the last record announcing a next one, a dead step leaves `s` as it
// was: the spans start from it, and it is not copied.
Step GameSearch::AdvanceInPlace(GameState& s) {
  const Step step = AdvanceInGame(s);
  if (step == Step::Dead) {
    StartSpan(s, false);
    StartSpan(s, true);
    FBudget -= 2;
  }
  return step;
}

bool GameSearch::PinsAlone(const GameState& s) const {
  const int32_t p = s.Offset;
  const auto open = [&](int32_t at) {
    const Candidates& set = s.Sets[static_cast<size_t>(at & 31)];
    return !set.Empty() && !set.Single();
  };
  if (open(p + kSourceAt) || open(p + kDestinationAt))
    return true;
  const std::array<Candidates, 8> byClass = FlagClasses(s.Sets, p);
  int32_t classes = 0;
  bool mayHaveLength = false;
  for (int32_t c = 0; c < 8; ++c) {
    if (byClass[static_cast<size_t>(c)].Empty())
      continue;
    ++classes;
    mayHaveLength = mayHaveLength || (c << 5 & kHasLength) != 0;
  }
  if (classes > 1)
    return true;
  return mayHaveLength && FBody.Size - p >= kRecordWithLengthSize &&
         (open(p + kLengthAt) || open(p + kLengthAt + 1));
}

Step GameSearch::AdvanceInGame(GameState& s) {
  const int32_t p = s.Offset;
  if (!s.LastHasNext && s.Pending < 0) {
    return p == FBody.Size ? Step::End : Step::Dead;
  }
  if (FBody.Size - p < kRecordSize<Layout::Keyed>)
    return MayEndCut(s) ? Step::End : Step::Dead;
  int32_t ply = 0;
  PlaceNode(s, ply);
  const bool root = s.Records == 0;
  if (!root) {
    ReadMoves(s, p, ply);
    if (FMoves.empty())
      return Step::Dead;
  }
  const std::array<Candidates, 8> byClass = FlagClasses(s.Sets, p);
  ListReadings(s, p, root, byClass);
  // Before the search branches, the records ahead may refute it.
  if (FReadings.empty() || (FReadings.size() > 1 && RefutedAhead(s)) ||
      !TakeReadings(s, p, ply, byClass)) {
    return Step::Dead;
  }
  return Step::Go;
}

// A value that a record pins for a square byte is checked only where the
// byte is read again, 32 bytes on; the search meanwhile branches over the
// records between, each branch dying at that record: a false first move
// spent a damaged search's steps on thousands of them. So the records ahead
// that the line plays straight on (each read with a next move and no length
// field, none of them able to end a reading) are looked at before: one
// whose source square holds no piece of the side to move there, and that no
// record between may move a piece to, refutes `s`. Only values `s` allows
// are weighed, so nothing that the search would read is lost.
bool GameSearch::RefutedAhead(const GameState& s) {
  if (!s.LastHasNext || s.Records == 0 || s.First < 0)
    return false;
  --FBudget;
  PointSet landing;
  int32_t between = s.Offset;  // the next record whose moves join `landing`
  int32_t q = s.Offset;
  for (int32_t i = 0; i < kLookAhead; ++i) {
    // A damaged body's reading may end from kSpanFrom moves on.
    if ((FDamaged && s.Moves + i >= kSpanFrom) ||
        FBody.Size - q < kRecordSize<Layout::Keyed>) {
      return false;
    }
    // Most records read a square that holds a piece of the side to move:
    // the points the records between may reach are worked out for the
    // others only.
    if (!SourceHeld(s, q, i)) {
      for (; between < q; between += kRecordSize<Layout::Keyed>) {
        PointSet reached;
        if (!MayMoveAhead(s, between, (between - s.Offset) / 4, landing,
                          reached)) {
          return true;
        }
        landing |= reached;
      }
      PointSet reached;
      if (!MayMoveAhead(s, q, i, landing, reached))
        return true;
    }
    if (!ReadsPlainNext(s.Sets, q))
      return false;
    q += kRecordSize<Layout::Keyed>;
  }
  return false;
}

bool GameSearch::SourceHeld(const GameState& s, int32_t q, int32_t i) const {
  const int32_t source = q + kSourceAt;
  const Side mover = SideAtPly(static_cast<Side>(s.First), s.Ply + 1 + i);
  bool held = false;
  s.Sets[static_cast<size_t>(source & 31)].ForEach([&](uint8_t m) {
    const uint8_t from = FBody.Source(source, m);
    const uint8_t piece =
        from < kPointCount ? s.Position.PieceAt(from) : Board::kNone;
    held = held || (piece != Board::kNone && SideOfPiece(piece) == mover);
  });
  return held;
}

// A point of `landing` may hold any piece by then; any other holds the piece
// it holds now, or none once that has moved.
bool GameSearch::MayMoveAhead(const GameState& s, int32_t q, int32_t i,
                              const PointSet& landing,
                              PointSet& reached) const {
  const int32_t source = q + kSourceAt;
  const PointSet to = Destinations(s.Sets, q);
  const Side mover = SideAtPly(static_cast<Side>(s.First), s.Ply + 1 + i);
  s.Sets[static_cast<size_t>(source & 31)].ForEach([&](uint8_t m) {
    const uint8_t from = FBody.Source(source, m);
    if (from >= kPointCount)
      return;
    const uint8_t piece = s.Position.PieceAt(from);
    if (landing.Has(from)) {
      reached |= to;
    } else if (piece != Board::kNone && SideOfPiece(piece) == mover) {
      PointSet reach = to;
      reach &= Reach().From(piece, from);
      reached |= reach;
    }
  });
  return !reached.Empty();
}

// The destination byte reads c - m (modulo 256, c its stored byte less
// ToBase) under the value m: the set of values reversed over 256 bits (bit
// m to bit 255 - m) and turned up by c + 1, its lower 90 bits.
PointSet GameSearch::Destinations(const CandidateSets& sets, int32_t q) const {
  const int32_t destination = q + kDestinationAt;
  const std::array<uint64_t, 2> values =
      sets[static_cast<size_t>(destination & 31)].Words();
  const std::array<uint64_t, 4> reversed = {0, 0, ReverseBits(values[1]),
                                            ReverseBits(values[0])};
  const int32_t turn =
      static_cast<uint8_t>(FBody.Stored(destination) - FBody.ToBase + 1);
  const int32_t words = turn >> 6, shift = turn & 63;
  uint64_t out[2];
  for (int32_t i = 0; i < 2; ++i) {
    const uint64_t high = reversed[static_cast<size_t>((i - words) & 3)];
    const uint64_t low = reversed[static_cast<size_t>((i - words - 1) & 3)];
    out[i] = shift == 0 ? high : high << shift | low >> (64 - shift);
  }
  const uint64_t upper = (uint64_t{1} << (kPointCount - 64)) - 1;
  return PointSet::FromWords(out[0], out[1] & upper);
}

bool GameSearch::ReadsPlainNext(const CandidateSets& sets, int32_t q) const {
  // The flags that read a next move and no length: 0x80..0x9F, 0xC0..0xDF.
  const uint8_t flags = FBody.Stored(q + kFlagsAt);
  Candidates plain = Candidates::Reading(flags, 0x80, 0x20);
  plain |= Candidates::Reading(flags, 0xC0, 0x20);
  const Candidates& set = sets[static_cast<size_t>((q + kFlagsAt) & 31)];
  Candidates kept = set;
  kept &= plain;
  return !set.Empty() && kept == set;
}

void GameSearch::StartSpan(const GameState& s, bool previousToo) {
  if (FSpanSets.size() == kMaxSpans) {
    FBudget = -1;  // as out of steps: no reading may be missed
    return;
  }
  GameState span = s;
  span.Jumped = true;
  span.Before = s.Moves;
  FSpanSets.push_back(s.Sets);
  span.SpanSets = static_cast<int32_t>(FSpanSets.size() - 1);
  span.FreeLeft = 2;
  span.Open = s.LastHasNext ? 1 : 0;
  for (int32_t e = s.Pending; e >= 0;
       e = FPendingEntries[static_cast<size_t>(e)].Previous) {
    ++span.Open;
  }
  if (previousToo) {
    span.Open -= s.LastAdds;
    span.Slack = 2;
  }
  FStack.push_back(std::move(span));
}

bool GameSearch::NarrowShape(CandidateSets& sets, int32_t p) const {
  const int32_t sourceAt = p + kSourceAt, destinationAt = p + kDestinationAt;
  Candidates& from = sets[static_cast<size_t>(sourceAt & 31)];
  Candidates& to = sets[static_cast<size_t>(destinationAt & 31)];
  from &=
      Candidates::Reading(FBody.Stored(sourceAt), FBody.FromBase, kPointCount);
  to &= Candidates::Reading(FBody.Stored(destinationAt), FBody.ToBase,
                            kPointCount);
  return KeepPairs(from, to, [&](uint8_t m0) {
    Candidates allowed = Shapes().Reach(
        FBody.Source(sourceAt, m0), FBody.Stored(destinationAt), FBody.ToBase);
    allowed &= to;
    return allowed;
  });
}

// Past the start of a damaged span: its records (FreeLeft) are passed with
// no check but where the next record starts, the rest read as a layout.
void GameSearch::ListSpanReadings(const GameState& s, int32_t p) {
  FReadings.push_back({0, -1, -1});
  if (FBody.Size - p >= kRecordWithLengthSize)
    ReadSpanLengths(FBody, FControl, s.Sets, p, FLengths);
  for (size_t l = 0; l < FLengths.size(); ++l)
    FReadings.push_back({kHasLength, static_cast<int32_t>(l), -1});
}

void GameSearch::ListPastSpanReadings(
    const GameState& s, int32_t p, const std::array<Candidates, 8>& byClass) {
  bool lengthsRead = false;
  for (const uint8_t c : kClassOrder) {
    if (byClass[c >> 5].Empty())
      continue;
    if ((c & kHasLength) == 0) {
      FReadings.push_back({c, -1, -1});
      continue;
    }
    if (FBody.Size - p < kRecordWithLengthSize)
      continue;
    if (!lengthsRead) {
      ReadLengths(FBody, FControl, s.Sets, p, FLengths);
      lengthsRead = true;
    }
    for (size_t l = 0; l < FLengths.size(); ++l)
      FReadings.push_back({c, static_cast<int32_t>(l), -1});
  }
}

Step GameSearch::AdvancePastSpan(GameState& s) {
  const int32_t p = s.Offset;
  if (p == FBody.Size)
    return ClosesPastSpan(s) ? Step::End : Step::Dead;
  if (s.Open + s.Slack <= 0 || FBody.Size - p < kRecordSize<Layout::Keyed>)
    return Step::Dead;
  s.MinOpen = std::min(s.MinOpen, s.Open);
  FLengths.clear();
  FReadings.clear();
  const bool free = s.FreeLeft > 0;
  std::array<Candidates, 8> byClass;
  if (free) {
    ListSpanReadings(s, p);
  } else {
    if (!NarrowShape(s.Sets, p))
      return Step::Dead;
    byClass = FlagClasses(s.Sets, p);
    ListPastSpanReadings(s, p, byClass);
  }
  if (FReadings.empty())
    return Step::Dead;
  const auto classSet = [&](const RecordReading& r) {
    return free ? nullptr : &byClass[r.Class >> 5];
  };
  for (size_t i = FReadings.size(); i-- > 1;) {
    GameState other = s;
    ApplyPastSpan(other, p, FReadings[i], classSet(FReadings[i]));
    FStack.push_back(std::move(other));
    if (--FBudget < 0)
      return Step::Dead;
  }
  ApplyPastSpan(s, p, FReadings[0], classSet(FReadings[0]));
  return Step::Go;
}

// Reads the record at `p` past a damaged span as `r`: with `classSet` the
// values of its flags byte, or, for a record of the span, none.
void GameSearch::ApplyPastSpan(GameState& s, int32_t p, const RecordReading& r,
                               const Candidates* classSet) {
  --s.Open;
  if (classSet == nullptr) {
    --s.FreeLeft;
    s.Slack += 2;
  } else {
    s.Sets[static_cast<size_t>((p + kFlagsAt) & 31)] = *classSet;
    s.Open += ((r.Class & kHasNext) != 0 ? 1 : 0) +
              ((r.Class & kHasSibling) != 0 ? 1 : 0);
    ++s.Count;
  }
  int32_t next = p + kRecordSize<Layout::Keyed>;
  if (r.Length >= 0) {
    const LengthReading& length = FLengths[static_cast<size_t>(r.Length)];
    TakeLength(FBody, s.Sets, p, length);
    next = p + kRecordWithLengthSize + length.Length;
  }
  s.Offset = next;
  ++s.Records;
}

bool GameSearch::TakeReadings(GameState& s, int32_t p, int32_t ply,
                              const std::array<Candidates, 8>& byClass) {
  for (size_t i = FReadings.size(); i-- > 1;) {
    const RecordReading& r = FReadings[i];
    FStack.push_back(s);
    Apply(FStack.back(), p, ply, r, byClass[r.Class >> 5]);
    if (--FBudget < 0)
      return false;
  }
  Apply(s, p, ply, FReadings[0], byClass[FReadings[0].Class >> 5]);
  return true;
}

CandidateSets GameSearch::Settled(const GameState& s) const {
  if (s.Jumped)
    return FSpanSets[static_cast<size_t>(s.SpanSets)];
  CandidateSets settled = s.Sets;
  // A cut body's last record is read as the end of the body cuts it; one
  // whose tree closes there is read whole, its last record unchecked.
  const bool closed = !s.LastHasNext && s.Pending < 0;
  if (FDamaged && s.Records > 0 && closed) {
    for (size_t i = 0; i < kFieldAt.size(); ++i) {
      settled[static_cast<size_t>((s.LastAt + kFieldAt[i]) & 31)] =
          s.LastBefore[i];
    }
  }
  return settled;
}

bool GameSearch::Run(const CandidateSets& start,
                     std::vector<GameReading>& readings) {
  FStack.clear();
  GameState first;
  first.Sets = start;
  first.Position = Board(FPoints);
  FStack.push_back(first);
  KeptReadings kept(readings, MaxReadings(FBody, FDamaged));
  return RunDepthFirst(
      FStack, FBudget, [this](GameState& s) { return Advance(s); },
      [this, &kept](const GameState& s) {
        // Of a damaged body, only readings past a span are judged by them.
        const bool lone = s.Jumped || !FDamaged;
        return kept.Keep(
            {s.Sets, Settled(s), s.Count, s.Jumped ? s.Before : s.Moves,
             lone ? s.SquareOnce & ~s.SquareMore : 0,
             s.Jumped ? 0 : s.LastSquares, s.Jumped ? 0 : s.LastLength});
      });
}

// Bounds of the work: records in the layout window, and steps of the two
// searches (a step reads one record).
constexpr int32_t kLayoutWindow = 512;
constexpr int64_t kLayoutBudget = 200000;
constexpr int64_t kGameBudget = 120000;
constexpr int64_t kDamagedBudget = 80000;
// A damaged body searched from a wider window first: its mask mostly pinned,
// the searches are short, or leave the rest of the work to the narrower
// window.
constexpr int64_t kWideLayoutBudget = 50000;
constexpr int64_t kWideDamagedBudget = 10000;
constexpr int32_t kLongestReading = 1 << 22;

// Runs `game` from each of the `layouts`, those that hold the most records
// first, into `readings`.
bool SearchGames(GameSearch& game, std::vector<LayoutEnd>& layouts,
                 std::vector<GameReading>& readings) {
  std::stable_sort(layouts.begin(), layouts.end(),
                   [](const LayoutEnd& a, const LayoutEnd& b) {
                     return a.Records > b.Records;
                   });
  for (const LayoutEnd& layout : layouts) {
    // A layout that met the end of the body within the window holds at most
    // Records - 1 moves: none of its readings could contend.
    if (layout.Records < kLayoutWindow && !readings.empty() &&
        layout.Records - 1 <= readings.front().Moves - kMoveMargin) {
      continue;
    }
    if (!game.Run(layout.Sets, readings))
      return false;
  }
  return true;
}

}  // namespace

bool FindReadings(const MaskedBody& body,
                  const std::array<uint8_t, kPieceCount>& points,
                  const CandidateSets& start,
                  std::vector<GameReading>& readings, bool* noLayout) {
  // A reading takes a step a record, and the search keeps the moves it
  // played: a body of more than kLongestReading records is not searched.
  if (body.Size / 4 > kLongestReading)
    return false;
  std::vector<LayoutEnd> layouts;
  LayoutSearch layout(body, kLayoutWindow, kLayoutBudget);
  if (!layout.Run(start, layouts)) {
    if (noLayout != nullptr)
      *noLayout = layout.FoundNone();
    return false;
  }
  GameSearch game(body, points, kGameBudget + body.Size / 4);
  return SearchGames(game, layouts, readings);
}

DamagedWork DamagedWorkFor(const MaskedBody& body) {
  return {kLayoutBudget, kDamagedBudget + body.Size / 4};
}

bool FindDamagedReadings(const MaskedBody& body,
                         const std::array<uint8_t, kPieceCount>& points,
                         const CandidateSets& start, int32_t window,
                         DamagedWork& work,
                         std::vector<GameReading>& readings) {
  const bool wide = window > kSpanFrom;
  if (body.Size / 4 > kLongestReading || (wide && work.WideFailed))
    return false;
  // Every reading with `window` records before its span reads them whole,
  // so it reads them as one of their layouts, within the values that layout
  // allows. From a wide window the game is searched from each layout in
  // turn (those of many layouts together leave bytes open that none of them
  // does), unless there are more than kMaxLayouts; from the narrowest, from
  // the values that some layout allows: searched layout by layout, its
  // readings went deeper into the spans, where a step costs more, for few
  // files more.
  const int64_t layoutBudget =
      wide ? std::min(work.Layout, kWideLayoutBudget) : work.Layout;
  LayoutSearch layout(body, window, layoutBudget);
  CandidateSets any;
  std::vector<LayoutEnd> layouts;
  const bool found = layout.RunUnion(start, any, wide ? &layouts : nullptr);
  work.Layout -= layoutBudget - std::max<int64_t>(layout.BudgetLeft(), 0);
  if (!found)
    return false;
  if (layouts.empty())
    layouts.push_back({any, window});
  const int64_t budget =
      wide ? std::min(work.Game, kWideDamagedBudget) : work.Game;
  GameSearch game(body, points, budget, true);
  bool done = true;
  for (size_t l = 0; l < layouts.size() && done; ++l)
    done = game.Run(layouts[l].Sets, readings);
  work.Game -= budget - std::max<int64_t>(game.BudgetLeft(), 0);
  // A wide window whose search did not end leaves a narrower wide one
  // little hope: the rest of the work goes to the narrowest.
  work.WideFailed = wide && !done;
  return done;
}

}  // namespace pelorin
