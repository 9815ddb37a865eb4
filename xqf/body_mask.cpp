#include "xqf/body_mask.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "text/comment_model.h"
#include "xqf/comment_reading.h"
#include "xqf/mask_pool.h"
#include "xqf/mask_search.h"
#include "xqf/record.h"

namespace pelorin {
namespace {

// A recovered mask is taken only from a reading with at least this many
// moves: fewer leave each mask byte tested by too few records to tell a
// real reading from a chance one.
constexpr int32_t kMinMoves = 12;
// Between contending readings, the comments decide when the best reads
// better than the next by this many 1/16 bits.
constexpr int64_t kTextMargin = 16 * kCommentScorePerBit;
// More contending readings than this are too many to tell apart.
constexpr size_t kMaxContenders = 16;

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

// A mask that the body's records pin down (`reading` Recovered), else one
// that the texts of `pool` read it with (Learned).
std::optional<Recovery> LearnMask(const MaskedBody& view, const XqfKeys& keys,
                                  const std::array<uint8_t, 32>& points,
                                  CodePage codePage, const MaskPool* pool,
                                  MaskReading& reading) {
  std::optional<Recovery> recovery =
      RecoverMask(view, keys, points, codePage, PrintableStart(keys), false);
  reading = MaskReading::Recovered;
  if (!recovery && pool != nullptr) {
    recovery = LearnFromPool(view, keys, points, codePage, *pool);
    reading = MaskReading::Learned;
  }
  return recovery;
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
  MaskReading reading = MaskReading::Recovered;
  const std::optional<Recovery> recovery =
      LearnMask(SearchView(body, keys), keys, points, codePage, pool, reading);
  if (recovery && recovery->Mask != keys.BodyMask) {
    choice.Mask = recovery->Mask;
    choice.Reading = reading;
    choice.Evidence = MaskEvidence{keys.KeyBytes, recovery->Pinned};
  }
  return choice;
}

}  // namespace pelorin
