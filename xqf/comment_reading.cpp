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
// of their bytes; and the first comments, up to kModelBytes bytes, that
// score the reading.
struct CommentReach {
  std::array<std::vector<size_t>, 32> Of;
  std::vector<size_t> All;
};

CommentReach FindReach(const std::vector<CommentSpan>& comments,
                       const CandidateSets& sets,
                       int32_t bytesPerMaskByte = kModelBytes) {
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
      if (sets[j].Count() <= 1 || weighed[j] >= bytesPerMaskByte)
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
// What a window that reads as one read at another offset is worth, in 1/16
// bit; only values the model puts within kRepeatReach of its best are
// weighed for repeats, and the model weighs kRepeatModelBytes comment bytes
// for each mask byte.
constexpr int64_t kRepeatBonus = 4 * kCommentScorePerBit;
constexpr int64_t kRepeatReach = 64 * kCommentScorePerBit;
constexpr int32_t kRepeatModelBytes = 1024;
constexpr int kRepeatRounds = 4;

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
    if (left < kRepeatWindow)
      break;
    const int32_t length = std::min(span.Length, left);
    if (length >= kRepeatWindow)
      spans.push_back({span.Offset, length});
    left -= length;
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

// The windows of `spans` that hold a byte read with mask byte `j`, set to
// `m`, and that read as a window the index holds at an offset whose window
// holds no byte read with `j`: those repeats do not depend on `j`.
int32_t RepeatCount(const MaskedBody& body, const BodyMask& mask,
                    const std::vector<CommentSpan>& spans,
                    const WindowIndex& index, size_t j, uint8_t m) {
  uint32_t elsewhere = ~uint32_t{0};
  for (int32_t i = 0; i < kRepeatWindow; ++i)
    elsewhere &= ~(uint32_t{1} << ((j - static_cast<size_t>(i)) & 31));
  int32_t count = 0;
  std::array<uint8_t, 2 * kRepeatWindow - 1> bytes{};
  for (const CommentSpan& span : spans) {
    const int32_t end = span.Offset + span.Length;
    for (int32_t p = span.Offset + static_cast<int32_t>(
                         (j - static_cast<size_t>(span.Offset)) & 31);
         p < end; p += 32) {
      const int32_t first = std::max(span.Offset, p - kRepeatWindow + 1);
      const int32_t last = std::min(end, p + kRepeatWindow);
      for (int32_t q = first; q < last; ++q) {
        const uint8_t v = q == p ? m : mask[static_cast<size_t>(q & 31)];
        bytes[static_cast<size_t>(q - first)] = body.Plain(q, v);
      }
      for (int32_t s = first; s <= p && s + kRepeatWindow <= last; ++s) {
        if ((index.Starts(WindowKey(&bytes[static_cast<size_t>(s - first)])) &
             elsewhere) != 0) {
          ++count;
        }
      }
    }
  }
  return count;
}

}  // namespace

void ChooseWithRepeats(const MaskedBody& body, CommentReading& r,
                       CodePage codePage) {
  const CommentReach reach = FindReach(r.Comments, *r.Sets, kRepeatModelBytes);
  const std::vector<CommentSpan> spans = RepeatSpans(r.Comments);
  WindowIndex index;
  for (int round = 0; round < kRepeatRounds; ++round) {
    index.Build(body, r.Mask, spans);
    bool changed = false;
    for (size_t j = 0; j < 32; ++j) {
      if (reach.Of[j].empty())
        continue;
      const Candidates values =
          TextValues(body, r.Comments, reach.Of[j], j, (*r.Sets)[j]);
      std::vector<std::pair<uint8_t, int64_t>> scored;
      int64_t top = INT64_MIN;
      values.ForEach([&](uint8_t m) {
        BodyMask trial = r.Mask;
        trial[j] = m;
        const int64_t score =
            ScoreComments(body, trial, r.Comments, reach.Of[j], codePage);
        scored.emplace_back(m, score);
        top = std::max(top, score);
      });
      int64_t best = INT64_MIN;
      uint8_t bestValue = r.Mask[j];
      for (const auto& [m, score] : scored) {
        if (score < top - kRepeatReach)
          continue;
        const int64_t total =
            score + kRepeatBonus * RepeatCount(body, r.Mask, spans, index, j, m);
        if (total > best) {
          best = total;
          bestValue = m;
        }
      }
      changed = changed || bestValue != r.Mask[j];
      r.Mask[j] = bestValue;
    }
    if (!changed)
      break;
  }
}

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

}  // namespace pelorin
