#include "xqf/comment_reading.h"

#include <algorithm>
#include <climits>
#include <span>
#include <utility>

#include "text/comment_model.h"

namespace pelorin {
namespace {

// The comment bytes the text model weighs for one mask byte.
constexpr int32_t kModelBytes = 256;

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
// of their bytes.
struct CommentReach {
  std::array<std::vector<size_t>, 32> Of;
};

CommentReach FindReach(const std::vector<CommentSpan>& comments,
                       const CandidateSets& sets) {
  CommentReach reach;
  std::array<int32_t, 32> weighed{};
  for (size_t c = 0; c < comments.size(); ++c) {
    const CommentSpan& span = comments[c];
    const int32_t length = std::min(span.Length, kModelBytes);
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

// The file's own repeats. A window is kRepeatWindow bytes of one comment; the
// windows of the first kRepeatBytes comment bytes are indexed by what they
// read under the mask, each with the set of offsets modulo 32 it starts at.
constexpr int32_t kRepeatWindow = 6;
constexpr int32_t kRepeatBytes = 1 << 15;
// What a window is worth that reads as the file reads it elsewhere, at an
// offset whose window holds none of the bytes weighed, in 1/16 bit. Only values
// that the text model puts within kRepeatReach of its best are weighed for
// repeats.
constexpr int64_t kRepeatBonus = 4 * kCommentScorePerBit;
constexpr int64_t kRepeatReach = 32 * kCommentScorePerBit;
// Rounds over the open bytes, and the work of all of them, in comment bytes
// scored (a look-up of a window counts as a few): about 6 ns each, so at
// most about 15 ms for a file.
constexpr int kRepeatRounds = 4;
constexpr int64_t kRepeatWork = int64_t{1} << 21;
// The work of scoring one comment, besides its bytes.
constexpr int64_t kCommentWork = 32;

// A window's bytes, packed.
uint64_t WindowKey(const uint8_t* bytes) {
  uint64_t key = 0;
  for (int32_t i = 0; i < kRepeatWindow; ++i)
    key = key << 8 | bytes[i];
  return key;
}

// The comment spans that repeats are looked for in: the first kRepeatBytes
// comment bytes.
std::vector<CommentSpan> RepeatSpans(const std::vector<CommentSpan>& comments) {
  std::vector<CommentSpan> spans;
  int32_t left = kRepeatBytes;
  for (const CommentSpan& span : comments) {
    const int32_t length = std::min(span.Length, left);
    if (length >= kRepeatWindow)
      spans.push_back({span.Offset, length});
    left -= length;
    if (left < kRepeatWindow)
      break;
  }
  return spans;
}

// The windows of `spans` under a mask: for each that the text holds, the
// offsets modulo 32 it starts at, as bits. Open addressing over exact keys.
class WindowIndex {
 public:
  void Build(const MaskedBody& body, const BodyMask& mask,
             const std::vector<CommentSpan>& spans) {
    size_t windows = 0;
    for (const CommentSpan& span : spans)
      windows += static_cast<size_t>(span.Length - kRepeatWindow + 1);
    size_t size = 64;
    while (size < 2 * windows)
      size *= 2;
    FKeys.assign(size, 0);
    FStarts.assign(size, 0);
    std::array<uint8_t, kRepeatWindow> bytes{};
    for (const CommentSpan& span : spans) {
      for (int32_t s = span.Offset;
           s + kRepeatWindow <= span.Offset + span.Length; ++s) {
        for (int32_t i = 0; i < kRepeatWindow; ++i) {
          const int32_t p = s + i;
          bytes[static_cast<size_t>(i)] =
              body.Plain(p, mask[static_cast<size_t>(p & 31)]);
        }
        FStarts[Slot(WindowKey(bytes.data()))] |= uint32_t{1} << (s & 31);
      }
    }
  }
  // The offsets modulo 32, as bits, that the window `key` starts at.
  uint32_t Starts(uint64_t key) const {
    size_t i = Hash(key);
    const uint64_t stored = key | kUsed;
    while (FKeys[i] != 0) {
      if (FKeys[i] == stored)
        return FStarts[i];
      i = (i + 1) & (FKeys.size() - 1);
    }
    return 0;
  }

 private:
  // Keys are 48 bits; the top bit tells a used slot from an empty one.
  static constexpr uint64_t kUsed = uint64_t{1} << 63;
  size_t Hash(uint64_t key) const {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDu;
    key ^= key >> 33;
    return static_cast<size_t>(key) & (FKeys.size() - 1);
  }
  size_t Slot(uint64_t key) {
    size_t i = Hash(key);
    const uint64_t stored = key | kUsed;
    while (FKeys[i] != 0 && FKeys[i] != stored)
      i = (i + 1) & (FKeys.size() - 1);
    FKeys[i] = stored;
    return i;
  }
  std::vector<uint64_t> FKeys;
  std::vector<uint32_t> FStarts;
};

// The windows of `spans` that hold a byte read with one of the `width` mask
// bytes from `j` on, under `mask`, and that read as a window the index holds
// at an offset whose window holds none of them: those repeats do not depend
// on the bytes weighed, so a wrong value cannot bear itself out.
int32_t RepeatCount(const MaskedBody& body, const BodyMask& mask,
                    const std::vector<CommentSpan>& spans,
                    const WindowIndex& index, size_t j, int32_t width) {
  uint32_t elsewhere = ~uint32_t{0};
  for (int32_t i = 1 - kRepeatWindow; i < width; ++i)
    elsewhere &= ~(uint32_t{1} << ((j + static_cast<size_t>(i)) & 31));
  int32_t count = 0;
  std::array<uint8_t, 2 * kRepeatWindow + 1> bytes{};
  for (const CommentSpan& span : spans) {
    const int32_t end = span.Offset + span.Length;
    // From the last byte read with `j` before the span: the second byte of
    // a pair may open it.
    for (int32_t p =
             span.Offset - 32 +
             static_cast<int32_t>((j - static_cast<size_t>(span.Offset)) & 31);
         p < end; p += 32) {
      const int32_t first = std::max(span.Offset, p - kRepeatWindow + 1);
      const int32_t last = std::min(end, p + width + kRepeatWindow - 1);
      if (last - first < kRepeatWindow)
        continue;
      for (int32_t q = first; q < last; ++q) {
        bytes[static_cast<size_t>(q - first)] =
            body.Plain(q, mask[static_cast<size_t>(q & 31)]);
      }
      for (int32_t s = first; s + kRepeatWindow <= last; ++s) {
        if ((index.Starts(WindowKey(&bytes[static_cast<size_t>(s - first)])) &
             elsewhere) != 0) {
          ++count;
        }
      }
    }
  }
  return count;
}

// Chooses the open comment bytes of a reading again, one byte or two
// neighbours together at a time, by the text model and the repeats.
class RepeatChooser {
 public:
  RepeatChooser(const MaskedBody& body, CommentReading& r, CodePage codePage)
      : FBody(body),
        FR(r),
        FCodePage(codePage),
        FReach(FindReach(r.Comments, *r.Sets)),
        FSpans(RepeatSpans(r.Comments)) {
    for (size_t j = 0; j < 32; ++j) {
      if (!FReach.Of[j].empty()) {
        FValues[j] =
            TextValues(body, r.Comments, FReach.Of[j], j, (*r.Sets)[j]);
      }
    }
  }

  void Choose() {
    bool any = false;
    for (const Candidates& values : FValues)
      any = any || values.Count() > 1;
    int64_t spanBytes = 0;
    for (const CommentSpan& span : FSpans)
      spanBytes += span.Length;
    // A look-up reads a few bytes for each window around each byte weighed.
    FRepeatWork = (spanBytes / 32 + static_cast<int64_t>(FSpans.size()) + 1) *
                  (2 * kRepeatWindow + 1) * 2;
    for (int round = 0; round < kRepeatRounds && any && Affords(spanBytes);
         ++round) {
      FIndex.Build(FBody, FR.Mask, FSpans);
      FWork += spanBytes;
      bool changed = false;
      for (size_t j = 0; j < 32; ++j)
        changed = Step(j) || changed;
      if (!changed)
        break;
    }
  }

 private:
  struct Trial {
    uint8_t First;   // byte j
    uint8_t Second;  // byte j + 1
    int64_t Score;
  };

  // Sets byte `j`, with its open neighbour j + 1 when the work allows, to
  // the values under which the comments read best. Whether a value changed.
  bool Step(size_t j) {
    if (FValues[j].Empty())
      return false;
    const size_t k = (j + 1) & 31;
    int64_t bytes = 0;
    std::vector<size_t> which = Reached(j, 2, bytes);
    int32_t width = 2;
    if (FValues[k].Empty() ||
        !Affords(FValues[j].Count() * FValues[k].Count() * bytes)) {
      which = Reached(j, 1, bytes);
      width = 1;
      if (!Affords(FValues[j].Count() * bytes))
        return false;
    }
    const Trial best =
        BestWithRepeats(j, width, ScoreTrials(j, width, which, bytes));
    const bool changed = best.First != FR.Mask[j] || best.Second != FR.Mask[k];
    FR.Mask[j] = best.First;
    FR.Mask[k] = best.Second;
    return changed;
  }

  bool Affords(int64_t work) const { return FWork + work <= kRepeatWork; }

  // The comments that the `width` bytes from `j` on reach, and into `bytes`
  // the work of scoring them once.
  std::vector<size_t> Reached(size_t j, int32_t width, int64_t& bytes) const {
    std::vector<size_t> which;
    for (int32_t i = 0; i < width; ++i) {
      const std::vector<size_t>& of =
          FReach.Of[(j + static_cast<size_t>(i)) & 31];
      which.insert(which.end(), of.begin(), of.end());
    }
    std::sort(which.begin(), which.end());
    which.erase(std::unique(which.begin(), which.end()), which.end());
    bytes = 0;
    for (const size_t c : which)
      bytes += std::min(FR.Comments[c].Length, kModelBytes) + kCommentWork;
    return which;
  }

  // The text model's score of the comments `which` under each value of
  // byte `j`, or each pair of values of bytes j and j + 1 (`width` 2).
  std::vector<Trial> ScoreTrials(size_t j, int32_t width,
                                 const std::vector<size_t>& which,
                                 int64_t bytes) {
    const size_t k = (j + 1) & 31;
    std::vector<Trial> trials;
    BodyMask trial = FR.Mask;
    FValues[j].ForEach([&](uint8_t a) {
      trial[j] = a;
      const auto weigh = [&](uint8_t b) {
        trial[k] = b;
        trials.push_back({a, b, Score(trial, which)});
      };
      if (width == 2) {
        FValues[k].ForEach(weigh);
      } else {
        weigh(FR.Mask[k]);
      }
    });
    FWork += static_cast<int64_t>(trials.size()) * bytes;
    return trials;
  }

  // ScoreComments, into one buffer: a pair of bytes is tried thousands of
  // times over the same short comments.
  int64_t Score(const BodyMask& mask, const std::vector<size_t>& which) {
    int64_t score = 0;
    for (const size_t c : which) {
      const CommentSpan& span = FR.Comments[c];
      const int32_t length = std::min(span.Length, kModelBytes);
      FText.resize(static_cast<size_t>(length));
      for (int32_t i = 0; i < length; ++i) {
        const int32_t p = span.Offset + i;
        FText[static_cast<size_t>(i)] = static_cast<char>(
            FBody.Plain(p, mask[static_cast<size_t>(p & 31)]));
      }
      score += CommentScore(FText, FCodePage);
    }
    return score;
  }

  // Of `trials`, the one that leads with its repeats added; only those the
  // model puts within kRepeatReach of its best are weighed for repeats.
  Trial BestWithRepeats(size_t j, int32_t width,
                        const std::vector<Trial>& trials) {
    const size_t k = (j + 1) & 31;
    int64_t top = INT64_MIN;
    for (const Trial& t : trials)
      top = std::max(top, t.Score);
    int64_t near = 0;
    for (const Trial& t : trials)
      near += t.Score >= top - kRepeatReach;
    // Past the work, the model alone chooses.
    const bool weigh = Affords(near * FRepeatWork);
    Trial best{FR.Mask[j], FR.Mask[k], INT64_MIN};
    BodyMask trial = FR.Mask;
    for (const Trial& t : trials) {
      if (!weigh) {
        if (t.Score > best.Score)
          best = t;
        continue;
      }
      if (t.Score < top - kRepeatReach)
        continue;
      trial[j] = t.First;
      trial[k] = t.Second;
      const int64_t score =
          t.Score +
          kRepeatBonus * RepeatCount(FBody, trial, FSpans, FIndex, j, width);
      if (score > best.Score)
        best = {t.First, t.Second, score};
    }
    if (weigh)
      FWork += near * FRepeatWork;
    return best;
  }

  const MaskedBody& FBody;
  CommentReading& FR;
  CodePage FCodePage;
  CommentReach FReach;
  std::vector<CommentSpan> FSpans;
  std::array<Candidates, 32> FValues;
  WindowIndex FIndex;
  int64_t FWork = 0;
  int64_t FRepeatWork = 0;  // of one count of repeats, at most
  Text FText;
};

// Sets each open byte of `r`'s mask that `bytes` marks (bit j for byte j)
// and that comment bytes reach to the value under which those comments read
// best: each in turn, twice over, so that a character whose two bytes are
// both open is weighed with its other byte already chosen.
void ChooseOpenBytes(const MaskedBody& body, const CommentReach& reach,
                     uint32_t bytes, CodePage codePage, CommentReading& r) {
  for (int round = 0; round < 2; ++round) {
    for (size_t j = 0; j < 32; ++j) {
      if (reach.Of[j].empty() || (bytes >> j & 1) == 0)
        continue;
      const Candidates values =
          TextValues(body, r.Comments, reach.Of[j], j, (*r.Sets)[j]);
      r.Mask[j] = BestValue(body, r, reach.Of[j], j, values, codePage);
    }
  }
}

// Reads the comments' places under `r`'s mask into `r`: false when the
// body does not fit it, or, with `alike`, its comments lie elsewhere.
bool PlaceComments(const MaskedBody& body, const XqfKeys& keys,
                   const std::array<uint8_t, 32>& points,
                   const std::vector<CommentSpan>* alike, CommentReading& r) {
  const std::span<const uint8_t> bytes(body.Bytes,
                                       static_cast<size_t>(body.Size));
  if (!CheckFit(bytes, r.Mask, keys, points, INT32_MAX, &r.Comments).Fits())
    return false;
  return alike == nullptr ||
         std::equal(r.Comments.begin(), r.Comments.end(), alike->begin(),
                    alike->end(), [](const CommentSpan& a, const CommentSpan& b) {
                      return a.Offset == b.Offset && a.Length == b.Length;
                    });
}

// The comments of the masked `body` as the move reader reads them under
// `mask`: every record the tree announces, past illegal moves and damaged
// length fields, up to the end of the body.
void ReadCommentsAsReader(const MaskedBody& body, const BodyMask& mask,
                          std::vector<CommentSpan>& comments) {
  const auto plain = [&](int32_t at) {
    return body.Plain(at, mask[static_cast<size_t>(at & 31)]);
  };
  int32_t p = 0;
  int64_t pending = 0;
  bool lastHasNext = true;
  while (body.Size - p >= kRecordSize<Layout::Keyed> &&
         (lastHasNext || pending > 0)) {
    if (!lastHasNext)
      --pending;
    const uint8_t flags = plain(p + kFlagsAt);
    pending += (flags & kHasSibling) != 0 ? 1 : 0;
    lastHasNext = (flags & kHasNext) != 0;
    if ((flags & kHasLength) == 0) {
      p += kRecordSize<Layout::Keyed>;
      continue;
    }
    if (body.Size - p < kRecordWithLengthSize)
      break;
    const uint8_t field[4] = {plain(p + kLengthAt), plain(p + kLengthAt + 1),
                              plain(p + kLengthAt + 2),
                              plain(p + kLengthAt + 3)};
    const auto length =
        static_cast<int32_t>(DecodeU32Le(field) - body.CommentKey);
    p += kRecordWithLengthSize;
    if (length > 0 && length <= body.Size - p) {
      comments.push_back({p, length});
      p += length;
    }
  }
}

// Gives `mask` (`base`'s) the starting value of `sets` at each byte where
// `sets` differs from `base`'s sets and does not allow `base`'s value; the
// bytes where they differ, as bits.
uint32_t TakeOwnValues(const CandidateSets& sets, const XqfKeys& keys,
                       const CommentReading& base, BodyMask& mask) {
  const BodyMask start = StartingMask(sets, keys);
  uint32_t differing = 0;
  for (size_t j = 0; j < 32; ++j) {
    if ((*base.Sets)[j] == sets[j])
      continue;
    differing |= uint32_t{1} << j;
    if (!sets[j].Has(mask[j]))
      mask[j] = start[j];
  }
  return differing;
}

}  // namespace

bool ChooseAgain(const MaskedBody& body, uint32_t bytes, CodePage codePage,
                 int64_t& budget, CommentReading& r) {
  const CommentReach reach = FindReach(r.Comments, *r.Sets);
  int64_t work = 0;
  for (size_t j = 0; j < 32; ++j) {
    if ((bytes >> j & 1) == 0)
      continue;
    int64_t perValue = 0;
    for (const size_t c : reach.Of[j])
      perValue += kCommentWork + std::min(r.Comments[c].Length, kModelBytes);
    // Two rounds, each value of the byte scored in each.
    work += 2 * perValue * (*r.Sets)[j].Count();
  }
  if (work > budget)
    return false;
  budget -= work;
  ChooseOpenBytes(body, reach, bytes, codePage, r);
  return true;
}

CommentReading ReadDamagedComments(const MaskedBody& body, const XqfKeys& keys,
                                   const CandidateSets& sets,
                                   CodePage codePage) {
  CommentReading r;
  r.Sets = &sets;
  r.Mask = StartingMask(sets, keys);
  ReadCommentsAsReader(body, r.Mask, r.Comments);
  ChooseOpenBytes(body, FindReach(r.Comments, sets), ~uint32_t{0}, codePage, r);
  return r;
}

CommentReading ReadDamagedCommentsBeside(const MaskedBody& body,
                                         const XqfKeys& keys,
                                         const CandidateSets& sets,
                                         const CommentReading& base,
                                         CodePage codePage) {
  CommentReading r;
  r.Sets = &sets;
  r.Mask = base.Mask;
  const uint32_t differing = TakeOwnValues(sets, keys, base, r.Mask);
  ReadCommentsAsReader(body, r.Mask, r.Comments);
  ChooseOpenBytes(body, FindReach(r.Comments, sets), differing, codePage, r);
  return r;
}

void ChooseWithRepeats(const MaskedBody& body, CommentReading& r,
                       CodePage codePage) {
  RepeatChooser(body, r, codePage).Choose();
}

std::optional<CommentReading> ReadComments(
    const MaskedBody& body, const XqfKeys& keys,
    const std::array<uint8_t, 32>& points, const CandidateSets& sets,
    CodePage codePage) {
  CommentReading r;
  r.Sets = &sets;
  r.Mask = StartingMask(sets, keys);
  if (!PlaceComments(body, keys, points, nullptr, r))
    return std::nullopt;
  ChooseOpenBytes(body, FindReach(r.Comments, sets), ~uint32_t{0}, codePage, r);
  return r;
}

std::optional<CommentReading> ReadCommentsBeside(
    const MaskedBody& body, const XqfKeys& keys,
    const std::array<uint8_t, 32>& points, const CandidateSets& sets,
    const CommentReading& base, CodePage codePage) {
  CommentReading r;
  r.Sets = &sets;
  r.Mask = base.Mask;
  const uint32_t differing = TakeOwnValues(sets, keys, base, r.Mask);
  if (!PlaceComments(body, keys, points, &base.Comments, r))
    return std::nullopt;
  ChooseOpenBytes(body, FindReach(r.Comments, sets), differing, codePage, r);
  return r;
}

}  // namespace pelorin
