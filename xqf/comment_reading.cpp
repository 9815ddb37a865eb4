#include "xqf/comment_reading.h"

#include <algorithm>
#include <climits>
#include <span>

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

}  // namespace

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

std::optional<CommentReading> ReadComments(
    const MaskedBody& body, const XqfKeys& keys,
    const std::array<uint8_t, 32>& points, const CandidateSets& sets,
    CodePage codePage, const std::vector<CommentSpan>* alike) {
  CommentReading r;
  r.Sets = &sets;
  r.Mask = StartingMask(sets, keys);
  if (!PlaceComments(body, keys, points, alike, r))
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
  const BodyMask start = StartingMask(sets, keys);
  uint32_t differing = 0;
  for (size_t j = 0; j < 32; ++j) {
    if ((*base.Sets)[j] == sets[j])
      continue;
    differing |= uint32_t{1} << j;
    if (!sets[j].Has(r.Mask[j]))
      r.Mask[j] = start[j];
  }
  if (!PlaceComments(body, keys, points, &base.Comments, r))
    return std::nullopt;
  ChooseOpenBytes(body, FindReach(r.Comments, sets), differing, codePage, r);
  return r;
}

}  // namespace pelorin
