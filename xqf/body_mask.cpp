#include "xqf/body_mask.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>

#include "platform/memory_stream.h"
#include "rules/board.h"
#include "text/comment_model.h"
#include "xqf/mask_pool.h"
#include "xqf/mask_search.h"
#include "xqf/record.h"

namespace pelorin {
namespace {

// ---------------------------------------------------------------------------
// Reading with one mask.

struct LineMove {
  Move M;
  uint8_t Captured;
};

// A stack that holds its first entries in itself: reading the first
// kFitRecords records of a standard-masked file, as every conversion of
// version 1.3 or later does, takes no memory from the heap.
template <typename T>
class SmallStack {
 public:
  bool empty() const { return FSize == 0; }
  size_t size() const { return FSize; }
  T& back() {
    return FSize <= FInline.size() ? FInline[FSize - 1] : FMore.back();
  }
  void push_back(const T& value) {
    if (FSize < FInline.size()) {
      FInline[FSize] = value;
    } else {
      FMore.push_back(value);
    }
    ++FSize;
  }
  void pop_back() {
    if (FSize > FInline.size())
      FMore.pop_back();
    --FSize;
  }

 private:
  std::array<T, kFitRecords> FInline{};
  std::vector<T> FMore;
  size_t FSize = 0;
};

// The records of a masked body replayed from the header's position, as far
// as they read whole and play pseudo-legal moves.
class FitCheck {
 public:
  FitCheck(std::span<const uint8_t> body, const BodyMask& mask,
           const XqfKeys& keys, const std::array<uint8_t, 32>& points,
           std::vector<CommentSpan>* comments)
      : FBody(body),
        FSize(static_cast<int64_t>(body.size())),
        FMask(mask),
        FKeys{keys.FromKey, keys.ToKey, keys.CommentKey},
        FBoard(points),
        FComments(comments) {}

  FitReport Run(int32_t recordLimit);

 private:
  Record ReadRecord() const;
  void PlaceNode();
  bool TakeLength(const Record& r);
  bool Play(Move move);

  const std::span<const uint8_t> FBody;
  const int64_t FSize;
  const BodyMask& FMask;
  const RecordKeys FKeys;
  Board FBoard;
  std::vector<CommentSpan>* const FComments;
  SmallStack<LineMove> FLine;    // the moves of the current line, by ply
  SmallStack<int32_t> FPending;  // plies of announced alternatives
  int64_t FPosition = 0;
  int32_t FPly = -1;
  bool FLastHasNext = true;
  int FFirst = -1;  // the side that moved first, once known
};

FitReport FitCheck::Run(int32_t recordLimit) {
  FitReport report;
  report.Clean = true;
  report.Legal = true;
  while (true) {
    if (!FLastHasNext && FPending.empty()) {
      report.Clean = FPosition == FSize;
      break;
    }
    if (report.Records == recordLimit)
      break;
    if (FSize - FPosition < kRecordSize<Layout::Keyed>) {
      report.Clean = false;  // cut short, or the tree still open at the end
      break;
    }
    PlaceNode();
    const Record r = ReadRecord();
    // An alternative to the root has no position.
    if ((report.Records == 0 && r.HasSibling) || !TakeLength(r)) {
      report.Clean = false;
      break;
    }
    if (report.Records > 0 && !Play(Move{r.Source, r.Destination})) {
      report.Legal = false;
      break;
    }
    if (r.HasSibling)
      FPending.push_back(FPly);
    FLastHasNext = r.HasNext;
    FPosition += r.Size + r.CommentLength;
    ++report.Records;
  }
  return report;
}

// The record at the read position, unmasked.
Record FitCheck::ReadRecord() const {
  std::array<uint8_t, kRecordWithLengthSize> bytes{};
  const auto available = static_cast<int32_t>(
      std::min<int64_t>(FSize - FPosition, kRecordWithLengthSize));
  for (int32_t i = 0; i < available; ++i) {
    const int64_t p = FPosition + i;
    bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(
        FBody[static_cast<size_t>(p)] - FMask[static_cast<size_t>(p & 31)]);
  }
  return DecodeRecord<Layout::Keyed>(bytes.data(), available, FKeys);
}

// The ply of the record about to be read: the next of the line, or that of
// the alternative on top, the line cut back to the position it is played
// from.
void FitCheck::PlaceNode() {
  if (FLastHasNext) {
    ++FPly;
    return;
  }
  FPly = FPending.back();
  FPending.pop_back();
  while (static_cast<int32_t>(FLine.size()) > FPly - 1) {
    FBoard.Undo(FLine.back().M, FLine.back().Captured);
    FLine.pop_back();
  }
}

// Whether a record's length field lies whole within the body and its
// comment too; a comment is added to the comments when they are gathered.
bool FitCheck::TakeLength(const Record& r) {
  if (!r.HasLength)
    return true;
  const int64_t text = FPosition + kRecordWithLengthSize;
  if (FSize < text || r.CommentLength < 0 || r.CommentLength > FSize - text) {
    return false;
  }
  if (FComments != nullptr && r.CommentLength > 0) {
    FComments->push_back({static_cast<int32_t>(text), r.CommentLength});
  }
  return true;
}

// Plays `move` when it is pseudo-legal for the side at the ply; the side
// that moves first is that of the first piece moved.
bool FitCheck::Play(Move move) {
  if (FFirst < 0) {
    const uint8_t piece =
        move.From < kPointCount ? FBoard.PieceAt(move.From) : Board::kNone;
    if (piece == Board::kNone)
      return false;
    FFirst = static_cast<int>(SideOfPiece(piece));
  }
  const Side side = SideAtPly(static_cast<Side>(FFirst), FPly);
  if (!FBoard.IsPseudoLegal(move, side))
    return false;
  FLine.push_back({move, FBoard.Play(move)});
  return true;
}

}  // namespace

FitReport CheckFit(std::span<const uint8_t> body, const BodyMask& mask,
                   const XqfKeys& keys, const std::array<uint8_t, 32>& points,
                   int32_t recordLimit, std::vector<CommentSpan>* comments) {
  return FitCheck(body, mask, keys, points, comments).Run(recordLimit);
}

namespace {

// ---------------------------------------------------------------------------
// The recovered mask.

// The comment bytes the text model weighs for one mask byte.
constexpr int32_t kModelBytes = 256;

// A recovered mask is taken only from a reading with at least this many
// moves: fewer leave each mask byte tested by too few records to tell a
// real reading from a chance one.
constexpr int32_t kMinMoves = 12;
// Between contending readings, the comments decide when the best reads
// better than the next by this many 1/16 bits.
constexpr int64_t kTextMargin = 16 * kCommentScorePerBit;
// More contending readings than this are too many to tell apart.
constexpr size_t kMaxContenders = 16;

// The comments' bytes under `mask`, each comment cut to what the model
// weighs.
Text CommentBytes(const MaskedBody& body, const BodyMask& mask,
                  const CommentSpan& span) {
  const int32_t length = std::min(span.Length, kModelBytes);
  Text text(static_cast<size_t>(length), '\0');
  for (int32_t i = 0; i < length; ++i) {
    const int32_t p = span.Offset + i;
    text[static_cast<size_t>(i)] =
        static_cast<char>(body.Plain(p, mask[static_cast<size_t>(p & 31)]));
  }
  return text;
}

// A mask for one reading, the comment bytes it leaves open chosen by the
// text model.
struct CommentReading {
  const CandidateSets* Sets = nullptr;  // of the reading
  BodyMask Mask{};
  std::vector<CommentSpan> Comments;
  int64_t Score = 0;  // of the comments' bytes that the model weighs
};

int64_t ScoreComments(const MaskedBody& body, const BodyMask& mask,
                      const std::vector<CommentSpan>& comments,
                      const std::vector<size_t>& which, CodePage codePage) {
  int64_t score = 0;
  for (const size_t c : which) {
    score += CommentScore(CommentBytes(body, mask, comments[c]), codePage);
  }
  return score;
}

// The mask with each byte set to the standard mask's value where `sets`
// allows it, else to the least value it allows.
BodyMask StartingMask(const CandidateSets& sets, const XqfKeys& keys) {
  BodyMask mask{};
  for (size_t j = 0; j < 32; ++j) {
    mask[j] =
        sets[j].Has(keys.BodyMask[j]) ? keys.BodyMask[j] : sets[j].First();
  }
  return mask;
}

// What the comments of a reading give the text model to weigh: for each open
// mask byte, the comments whose first 32 bytes it reaches, up to kModelBytes
// of their bytes; and the first comments, up to kModelBytes bytes, that
// score the reading.
struct CommentReach {
  std::array<std::vector<size_t>, 32> Of;
  std::vector<size_t> All;
};

CommentReach FindReach(const std::vector<CommentSpan>& comments,
                       const CandidateSets& sets) {
  CommentReach reach;
  std::array<int32_t, 32> weighed{};
  int32_t allBytes = 0;
  for (size_t c = 0; c < comments.size(); ++c) {
    const CommentSpan& span = comments[c];
    const int32_t length = std::min(span.Length, kModelBytes);
    if (allBytes < kModelBytes) {
      reach.All.push_back(c);
      allBytes += length;
    }
    for (int32_t i = 0; i < std::min(length, 32); ++i) {
      const auto j = static_cast<size_t>((span.Offset + i) & 31);
      if (sets[j].Count() <= 1 || weighed[j] >= kModelBytes)
        continue;
      if (!reach.Of[j].empty() && reach.Of[j].back() == c)
        continue;
      reach.Of[j].push_back(c);
      weighed[j] += length;
    }
  }
  return reach;
}

// The values of `set`, for mask byte `j`, under which no byte of the
// comments `which` reads as a control byte: those that do read no comment.
Candidates TextValues(const MaskedBody& body,
                      const std::vector<CommentSpan>& comments,
                      const std::vector<size_t>& which, size_t j,
                      const Candidates& set) {
  return set.Where([&](uint8_t m) {
    for (const size_t c : which) {
      const CommentSpan& span = comments[c];
      const int32_t length = std::min(span.Length, kModelBytes);
      for (int32_t i = static_cast<int32_t>(
               (j - static_cast<size_t>(span.Offset)) & 31);
           i < length; i += 32) {
        if (IsControl(body.Plain(span.Offset + i, m)))
          return false;
      }
    }
    return true;
  });
}

// The value of `values` for byte `j` of `r`'s mask under which the comments
// `which` read best; the byte's value when `values` is empty.
uint8_t BestValue(const MaskedBody& body, const CommentReading& r,
                  const std::vector<size_t>& which, size_t j,
                  const Candidates& values, CodePage codePage) {
  int64_t best = INT64_MIN;
  uint8_t bestValue = r.Mask[j];
  values.ForEach([&](uint8_t m) {
    BodyMask trial = r.Mask;
    trial[j] = m;
    const int64_t score =
        ScoreComments(body, trial, r.Comments, which, codePage);
    if (score > best) {
      best = score;
      bestValue = m;
    }
  });
  return bestValue;
}

// Reads the body with the values `sets` leaves (StartingMask); then, for
// every open byte that comment bytes reach, takes the value under which
// those comments read best. Nothing when that reading does not fit.
std::optional<CommentReading> ReadComments(
    const MaskedBody& body, const XqfKeys& keys,
    const std::array<uint8_t, 32>& points, const CandidateSets& sets,
    CodePage codePage) {
  CommentReading r;
  r.Sets = &sets;
  r.Mask = StartingMask(sets, keys);
  const std::span<const uint8_t> bytes(body.Bytes,
                                       static_cast<size_t>(body.Size));
  if (!CheckFit(bytes, r.Mask, keys, points, INT32_MAX, &r.Comments).Fits()) {
    return std::nullopt;
  }
  const CommentReach reach = FindReach(r.Comments, sets);
  // Each open byte in turn, twice over, so that a character whose two bytes
  // are both open is weighed with its other byte already chosen.
  for (int round = 0; round < 2; ++round) {
    for (size_t j = 0; j < 32; ++j) {
      if (reach.Of[j].empty())
        continue;
      const Candidates values =
          TextValues(body, r.Comments, reach.Of[j], j, sets[j]);
      r.Mask[j] = BestValue(body, r, reach.Of[j], j, values, codePage);
    }
  }
  r.Score = ScoreComments(body, r.Mask, r.Comments, reach.All, codePage);
  return r;
}

// Whether a reading's mask is the standard one but for a few bytes: the
// file is then masked with the standard text and damaged, and a mask that
// reads the damage as moves must not mend it. A mask made from another text
// agrees with the standard one only where the two texts happen to share the
// bits that KeyBytes keeps: a byte with c possible values agrees by chance
// about once in c. Agreement worth kSameMaskBits bits, with at most
// kDamagedBytes bytes that differ, is taken for the standard mask.
constexpr int32_t kSameMaskBits = 24;
constexpr int32_t kDamagedBytes = 4;

bool LooksLikeDamagedStandard(const CandidateSets& sets, const BodyMask& mask,
                              const XqfKeys& keys) {
  int32_t agreeingBits = 0;
  int32_t differing = 0;
  for (size_t j = 0; j < 32; ++j) {
    if (sets[j].Count() != 1)
      continue;  // open: says nothing
    if (mask[j] != keys.BodyMask[j]) {
      ++differing;
    } else {
      // log2 of the values the byte could take, rounded down.
      const int32_t values =
          Candidates::SubmasksOf(keys.KeyBytes[j % 4]).Count();
      agreeingBits += 31 - __builtin_clz(static_cast<uint32_t>(values));
    }
  }
  return differing <= kDamagedBytes && agreeingBits >= kSameMaskBits;
}

// Whether every mask byte that the records of `r` read, rather than its
// comments, has one value in `start`: the records then read as the files
// that taught `start` say, whatever their number.
bool RecordsFullyTaught(const MaskedBody& body, const CommentReading& r,
                        const CandidateSets& start) {
  std::array<bool, 32> read{};
  int32_t p = 0;
  const auto markUpTo = [&](int32_t end) {
    for (int32_t q = p; q < end && q < p + 32; ++q) {
      read[static_cast<size_t>(q & 31)] = true;
    }
  };
  for (const CommentSpan& span : r.Comments) {
    markUpTo(span.Offset);
    p = span.Offset + span.Length;
  }
  markUpTo(body.Size);
  for (size_t j = 0; j < 32; ++j) {
    if (read[j] && start[j].Count() != 1)
      return false;
  }
  return true;
}

struct Recovery {
  BodyMask Mask{};
  CandidateSets Pinned;
};

// A comment reading for each of the readings that contend: those within
// kMoveMargin moves of the most. Nothing when there are more than
// kMaxContenders, or one of them does not fit.
std::optional<std::vector<CommentReading>> ReadContenders(
    const MaskedBody& body, const XqfKeys& keys,
    const std::array<uint8_t, 32>& points, CodePage codePage,
    const std::vector<GameReading>& readings) {
  std::vector<CommentReading> contenders;
  for (const GameReading& reading : readings) {
    if (reading.Moves <= readings[0].Moves - kMoveMargin)
      break;
    if (contenders.size() == kMaxContenders)
      return std::nullopt;
    std::optional<CommentReading> r =
        ReadComments(body, keys, points, reading.Sets, codePage);
    if (!r)
      return std::nullopt;
    contenders.push_back(std::move(*r));
  }
  return contenders;
}

// Whether what other files taught (`start`) settles the moves: one reading
// contends, and one with fewer than kMinMoves moves reads only mask bytes
// that `start` pins.
bool TaughtSettles(const MaskedBody& body,
                   const std::vector<CommentReading>& contenders, int32_t moves,
                   const CandidateSets& start) {
  if (contenders.size() != 1)
    return false;
  return contenders[0].Sets == nullptr || moves >= kMinMoves ||
         RecordsFullyTaught(body, contenders[0], start);
}

bool SameComments(const CommentReading& a, const CommentReading& b) {
  return a.Comments.size() == b.Comments.size() &&
         std::equal(a.Comments.begin(), a.Comments.end(), b.Comments.begin(),
                    [](const CommentSpan& x, const CommentSpan& y) {
                      return x.Offset == y.Offset && x.Length == y.Length;
                    });
}

// The contender whose comments read best, when it is the only one or its
// comments lie where the next one's lie and read better by kTextMargin;
// else none. Contenders differ in a byte that some record reads once only,
// and their comments may tell them apart.
const CommentReading* BestByComments(std::vector<CommentReading>& contenders) {
  std::stable_sort(contenders.begin(), contenders.end(),
                   [](const CommentReading& a, const CommentReading& b) {
                     return a.Score > b.Score;
                   });
  const CommentReading& best = contenders[0];
  if (contenders.size() > 1) {
    const CommentReading& second = contenders[1];
    if (!SameComments(best, second) || best.Score - second.Score < kTextMargin)
      return nullptr;
  }
  return &best;
}

// Kept apart from the code that every conversion runs (cold): most files
// never come here. `start` holds the mask values each byte may take; when
// `taught`, they come from other files, and a reading with few moves is
// taken if those files pin every byte its records read.
[[gnu::cold]] std::optional<Recovery> RecoverMask(
    const MaskedBody& body, const XqfKeys& keys,
    const std::array<uint8_t, 32>& points, CodePage codePage,
    const CandidateSets& start, bool taught) {
  std::vector<GameReading> readings;
  if (!FindReadings(body, points, start, readings))
    return std::nullopt;
  // The readings with the most moves contend; one with far fewer explains
  // the body by chance (a long comment in place of moves), not by play, and
  // the search has set it aside.
  if (readings.empty() || (!taught && readings[0].Moves < kMinMoves))
    return std::nullopt;
  std::optional<std::vector<CommentReading>> contenders =
      ReadContenders(body, keys, points, codePage, readings);
  if (!contenders ||
      (taught && !TaughtSettles(body, *contenders, readings[0].Moves, start))) {
    return std::nullopt;
  }
  const CommentReading* best = BestByComments(*contenders);
  if (best == nullptr ||
      LooksLikeDamagedStandard(*best->Sets, best->Mask, keys))
    return std::nullopt;
  return Recovery{best->Mask, *best->Sets};
}

// The masked `body` (its size below INT32_MAX) as the searches read it.
MaskedBody SearchView(std::span<const uint8_t> body, const XqfKeys& keys) {
  return {body.data(), static_cast<int32_t>(body.size()),
          static_cast<uint8_t>(keys.FromKey + kSourceBase),
          static_cast<uint8_t>(keys.ToKey + kDestinationBase), keys.CommentKey};
}

CandidateSets PrintableStart(const XqfKeys& keys) {
  CandidateSets start;
  for (size_t j = 0; j < 32; ++j) {
    start[j] = Candidates::FromPrintable(keys.KeyBytes[j % 4]);
  }
  return start;
}

// A mask that the texts of `pool` read the body with, when exactly one of
// them does.
std::optional<Recovery> LearnFromPool(const MaskedBody& body,
                                      const XqfKeys& keys,
                                      const std::array<uint8_t, 32>& points,
                                      CodePage codePage, const MaskPool& pool) {
  std::optional<Recovery> found;
  for (const TextSets& text : pool.Texts()) {
    CandidateSets start = MaskSetsOf(text, keys.KeyBytes);
    std::optional<Recovery> r =
        RecoverMask(body, keys, points, codePage, start, true);
    if (!r)
      continue;
    if (found && found->Mask != r->Mask)
      return std::nullopt;  // two makers' texts read it two ways
    found = std::move(r);
  }
  return found;
}

}  // namespace

BodyMaskChoice ChooseBodyMask(std::span<const uint8_t> body,
                              const XqfKeys& keys,
                              const std::array<uint8_t, 32>& points,
                              CodePage codePage, const MaskPool* pool) {
  BodyMaskChoice choice;
  choice.Mask = keys.BodyMask;
  if (body.empty() ||
      CheckFit(body, keys.BodyMask, keys, points, kFitRecords).Fits()) {
    return choice;
  }
  choice.Reading = MaskReading::Unrecovered;
  // Offsets within the body are 32-bit; a body past that is not searched.
  if (body.size() > size_t{INT32_MAX} - 8)
    return choice;
  const MaskedBody view = SearchView(body, keys);
  std::optional<Recovery> recovery =
      RecoverMask(view, keys, points, codePage, PrintableStart(keys), false);
  MaskReading reading = MaskReading::Recovered;
  if (!recovery && pool != nullptr) {
    recovery = LearnFromPool(view, keys, points, codePage, *pool);
    reading = MaskReading::Learned;
  }
  if (recovery && recovery->Mask != keys.BodyMask) {
    choice.Mask = recovery->Mask;
    choice.Reading = reading;
    choice.Evidence = MaskEvidence{keys.KeyBytes, recovery->Pinned};
  }
  return choice;
}

}  // namespace pelorin
