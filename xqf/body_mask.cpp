#include "xqf/body_mask.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "text/code_page.h"
#include "text/comment_model.h"
#include "xqf/comment_reading.h"
#include "xqf/mask_pool.h"
#include "xqf/mask_search.h"
#include "xqf/record.h"

namespace pelorin {
namespace {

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

// Calls `visit(p, size)` for each record that `r` reads in `body`, at
// offset `p` and `size` bytes long with its length field, its comments
// passed over.
template <typename Visit>
void ForEachRecord(const MaskedBody& body, const CommentReading& r,
                   Visit visit) {
  size_t c = 0;
  for (int32_t p = 0; p < body.Size;) {
    if (c < r.Comments.size() && r.Comments[c].Offset <= p) {
      p = std::max(p, r.Comments[c].Offset + r.Comments[c].Length);
      ++c;
      continue;
    }
    const int32_t flagsAt = p + kFlagsAt;
    const bool hasLength =
        flagsAt < body.Size &&
        (body.Plain(flagsAt, r.Mask[static_cast<size_t>(flagsAt & 31)]) &
         kHasLength) != 0;
    const int32_t size =
        hasLength ? kRecordWithLengthSize : kRecordSize<Layout::Keyed>;
    visit(p, size);
    p += size;
  }
}

// The mask bytes that the records of a reading read whole, and for each
// the flags bytes it reads besides (kMostFlags at most; past that it
// counts whole).
struct RecordBytes {
  std::array<bool, 32> Whole{};
  std::array<std::vector<int32_t>, 32> Flags;
};

RecordBytes BytesRead(const MaskedBody& body, const CommentReading& r) {
  constexpr size_t kMostFlags = 16;
  RecordBytes read;
  ForEachRecord(body, r, [&](int32_t p, int32_t size) {
    for (int32_t i = 0; i < size && p + i < body.Size; ++i) {
      const auto j = static_cast<size_t>((p + i) & 31);
      // The root's squares are no move, and the byte after the flags is
      // unused: neither is read.
      if ((p == 0 && i < kFlagsAt) || i == kFlagsAt + 1)
        continue;
      if (i == kFlagsAt && read.Flags[j].size() < kMostFlags) {
        read.Flags[j].push_back(p + i);
      } else {
        read.Whole[j] = true;
      }
    }
  });
  return read;
}

// The bits of freedom that `start` leaves the records of `r`: for each mask
// byte that they read, log2 of the ways its values read them. Squares and
// length fields read every value their own way; a flags byte only by the
// bits the reader takes (a borrow from the others included); a record's
// unused byte and the root's squares not at all: a value that only they
// read leaves no doubt.
double RecordFreedomBits(const MaskedBody& body, const CommentReading& r,
                         const CandidateSets& start) {
  const RecordBytes read = BytesRead(body, r);
  double bits = 0;
  for (size_t j = 0; j < 32; ++j) {
    int32_t ways = 1;
    if (read.Whole[j]) {
      ways = start[j].Count();
    } else if (!read.Flags[j].empty()) {
      // The flag bits each value reads, three for each flags byte.
      std::vector<uint64_t> seen;
      start[j].ForEach([&](uint8_t m) {
        uint64_t bitsRead = 0;
        for (const int32_t at : read.Flags[j]) {
          bitsRead =
              bitsRead << 3 | static_cast<uint64_t>(body.Plain(at, m) >> 5);
        }
        if (std::find(seen.begin(), seen.end(), bitsRead) == seen.end())
          seen.push_back(bitsRead);
      });
      ways = static_cast<int32_t>(seen.size());
    }
    bits += std::log2(static_cast<double>(ways));
  }
  return bits;
}

// Whether the record of `r` at `p`, `size` bytes long, is its last: it
// ends the body, or its comment does.
bool IsLastRecord(const MaskedBody& body, const CommentReading& r, int32_t p,
                  int32_t size) {
  int32_t end = p + size;
  if (!r.Comments.empty() && r.Comments.back().Offset == end)
    end += r.Comments.back().Length;
  return end == body.Size;
}

// How unlikely, in bits, a byte of a file masked with another text reads
// as one of `window` neighbouring values (modulo 256) under a given mask
// value: that file's mask byte, `key` AND a printable byte of its text,
// must then fall in a window of as many neighbouring values.
double WindowBits(uint8_t key, int32_t window) {
  std::array<int32_t, 256> count{};
  for (int t = 0x20; t <= 0x7E; ++t)
    ++count[static_cast<size_t>(key & t)];
  int32_t most = 0;
  for (int32_t o = 0; o < 256; ++o) {
    int32_t in = 0;
    for (int32_t i = 0; i < window; ++i)
      in += count[static_cast<size_t>((o + i) & 255)];
    most = std::max(most, in);
  }
  return std::log2(static_cast<double>(0x7E - 0x20 + 1) / most);
}

// The bytes of a length field, from the lowest, whose values follow from
// a length within a body of `size` bytes but for one carry: from the first
// byte whose place value exceeds `size` on, the field's high part may take
// two neighbouring values only.
int32_t FirstHighLengthByte(int32_t size) {
  int32_t i = 1;
  while (i < 4 && (int64_t{size} >> (8 * i)) != 0)
    ++i;
  return i;
}

// What a few-moves reading tells against chance beyond its moves, for each
// mask byte, in bits; less a bit for each length field whose high part
// may read two ways.
struct ClosureEvidence {
  std::array<double, 32> Bits{};
  int32_t TwoWays = 0;
  double Total() const {
    double total = -static_cast<double>(TwoWays);
    for (const double b : Bits)
      total += b;
    return std::max(total, 0.0);
  }
};

// What it tells, against chance, that the tree of `r` closes exactly at
// the end of the body under the mask values that `start` pins (those that
// other files taught; no choice of this file's): bits that a file masked
// with another text would have to read by chance. Each record's flags read
// three bits; each length field's high part one of two values, its low
// byte one of the lengths within the body; but the last record's comment
// runs exactly to the end of the body, so each byte of its length field
// reads one value. A mask byte that several of them read counts once, by
// the one that tells most.
ClosureEvidence ClosureOf(const MaskedBody& body, const CommentReading& r,
                          const CandidateSets& start,
                          const std::array<uint8_t, 4>& keyBytes) {
  ClosureEvidence evidence;
  const auto note = [&](int32_t at, int32_t window) {
    const auto j = static_cast<size_t>(at & 31);
    const bool pinned = at < body.Size && start[j].Single();
    if (pinned) {
      evidence.Bits[j] =
          std::max(evidence.Bits[j], WindowBits(keyBytes[j % 4], window));
    }
    return pinned;
  };
  const int32_t high = FirstHighLengthByte(body.Size);
  ForEachRecord(body, r, [&](int32_t p, int32_t size) {
    note(p + kFlagsAt, 32);  // three flag bits: 32 neighbouring values
    if (size != kRecordWithLengthSize)
      return;
    if (IsLastRecord(body, r, p, size)) {
      // Its length is the rest of the body: one value, no carry either way.
      for (int32_t i = 0; i < 4; ++i)
        note(p + kLengthAt + i, 1);
      return;
    }
    if (high == 1)
      note(p + kLengthAt, std::min(body.Size + 1, 256));
    bool any = false;
    for (int32_t i = high; i < 4; ++i)
      any = note(p + kLengthAt + i, 1) || any;
    evidence.TwoWays += any ? 1 : 0;
  });
  return evidence;
}

// A reading of a few moves under values that other files taught is taken
// when those values leave its records little freedom: each legal move is
// worth about kBitsPerMove bits against chance, and so is the tree closing
// exactly at the end of the body under the values the files taught
// (`closure`); the freedom must stay kSafetyBits below what they are worth,
// or be none at all.
constexpr double kBitsPerMove = 7.0;
constexpr double kSafetyBits = 8.0;

bool FewMovesSettled(double freedom, int32_t moves, double closure) {
  return freedom == 0 ||
         freedom <= kBitsPerMove * moves + closure - kSafetyBits;
}

struct Recovery {
  BodyMask Mask{};
  CandidateSets Pinned;
  std::array<bool, 32> CommentRead{};  // the mask bytes comment bytes read
  bool Damaged = false;                // learned from a damaged or cut body
  std::vector<CommentSpan> Comments;
  bool MovesChosen = false;  // the comments chose between contending moves
};

// The mask bytes that the bytes of `comments` are read with.
std::array<bool, 32> CommentReadBytes(
    const std::vector<CommentSpan>& comments) {
  std::array<bool, 32> read{};
  for (const CommentSpan& span : comments) {
    for (int32_t i = 0; i < std::min(span.Length, 32); ++i)
      read[static_cast<size_t>((span.Offset + i) & 31)] = true;
  }
  return read;
}

// A comment reading for each of the readings that contend: those within
// kMoveMargin moves of the most. Each is read whole, its comments where
// its own records place them. When more than kFewContenders contend, all
// but the first are read beside the first (ReadCommentsBeside): reading
// each one's comments whole would cost a pass of the text model over the
// whole body apiece. Nothing when one of them does not fit, or, read
// beside the first, its comments lie apart.
constexpr size_t kFewContenders = 16;

std::optional<std::vector<CommentReading>> ReadContenders(
    const MaskedBody& body, const XqfKeys& keys,
    const std::array<uint8_t, 32>& points, CodePage codePage,
    const std::vector<GameReading>& readings) {
  size_t count = 0;
  while (count < readings.size() &&
         readings[count].Moves > readings[0].Moves - kMoveMargin) {
    ++count;
  }
  std::vector<CommentReading> contenders;
  contenders.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const CandidateSets& sets = readings[i].Sets;
    std::optional<CommentReading> r =
        i == 0 || count <= kFewContenders
            ? ReadComments(body, keys, points, sets, codePage)
            : ReadCommentsBeside(body, keys, points, sets, contenders[0],
                                 codePage);
    if (!r)
      return std::nullopt;
    contenders.push_back(std::move(*r));
  }
  return contenders;
}

// Between contending readings, the one whose moves the comments bear out:
// each contender's own mask values where the contenders differ, every other
// byte alike, and the comments that all of them read alike and that those
// bytes reach scored whole. The best must lead every other by the margin
// (kChoiceMargin; kDamagedChoiceMargin for a damaged body, whose
// contenders may read the damage itself), with every other byte as the
// first contender chose it and as each contender chooses it for itself
// (LeadsUnderOwnChoices); nothing otherwise. Work is bounded by
// kMoveTextBytes and kOwnChoiceWork. A value that the moves exclude
// refutes a reading when it reads the comments kMoveTextMargin better
// (OneMoveRefuted, OtherRefuted).
constexpr int64_t kChoiceMargin = 20 * kCommentScorePerBit;
constexpr int64_t kDamagedChoiceMargin = 32 * kCommentScorePerBit;
constexpr int64_t kMoveTextMargin = 32 * kCommentScorePerBit;
constexpr int64_t kMoveTextBytes = int64_t{1} << 13;

// Whether the comment `span` holds a byte read with a mask byte that `bytes`
// marks: its first 32 bytes meet every mask byte it is read with.
bool Reaches(const CommentSpan& span, const std::array<bool, 32>& bytes) {
  for (int32_t i = 0; i < std::min(span.Length, 32); ++i) {
    if (bytes[static_cast<size_t>((span.Offset + i) & 31)])
      return true;
  }
  return false;
}

// The comments of `r` that reach a mask byte that `reach` marks, cut to
// `bytes` in all.
std::vector<CommentSpan> RefuteSpans(const CommentReading& r,
                                     const std::array<bool, 32>& reach,
                                     int32_t bytes) {
  std::vector<CommentSpan> spans;
  int32_t left = bytes;
  for (const CommentSpan& span : r.Comments) {
    if (left == 0)
      break;
    if (!Reaches(span, reach))
      continue;
    spans.push_back({span.Offset, std::min(span.Length, left)});
    left -= spans.back().Length;
  }
  return spans;
}

// The comments of `r` that reach mask byte `j`, cut to `bytes` in all.
std::vector<CommentSpan> RefuteSpans(const CommentReading& r, size_t j,
                                     int32_t bytes) {
  std::array<bool, 32> only{};
  only[j] = true;
  return RefuteSpans(r, only, bytes);
}

int64_t ScoreUnder(const MaskedBody& body, const BodyMask& mask,
                   const CommentSpan& span, CodePage codePage) {
  Text text(static_cast<size_t>(span.Length), '\0');
  for (int32_t i = 0; i < span.Length; ++i) {
    const int32_t p = span.Offset + i;
    text[static_cast<size_t>(i)] =
        static_cast<char>(body.Plain(p, mask[static_cast<size_t>(p & 31)]));
  }
  return CommentScore(text, codePage);
}

// The comment bytes scored for each mask byte whose value the comments of
// a few-moves reading may bear out.
constexpr int32_t kBearOutBytes = 256;

// Whether `spans` read kMoveTextMargin better with `mask` than with any
// other value of mask byte `j` that key byte `key` gives.
bool BearsOutValue(const MaskedBody& body, const BodyMask& mask,
                   const std::vector<CommentSpan>& spans, size_t j, uint8_t key,
                   CodePage codePage) {
  const auto score = [&](const BodyMask& trial) {
    int64_t total = 0;
    for (const CommentSpan& span : spans)
      total += ScoreUnder(body, trial, span, codePage);
    return total;
  };
  const int64_t taken = score(mask);
  bool leads = true;
  Candidates::FromPrintable(key).ForEach([&](uint8_t m) {
    if (!leads || m == mask[j])
      return;
    BodyMask trial = mask;
    trial[j] = m;
    leads = score(trial) <= taken - kMoveTextMargin;
  });
  return leads;
}

// Raises `evidence` at each mask byte that `start` pins and whose value
// the comments of `r` bear out (BearsOutValue, over kBearOutBytes of
// them), until it tells `needed` bits: a file masked with another text has
// that value there with a chance of at most the largest share of one value
// under its key byte.
void AddBorneOutBytes(const MaskedBody& body, const CommentReading& r,
                      const CandidateSets& start,
                      const std::array<uint8_t, 4>& keyBytes, CodePage codePage,
                      double needed, ClosureEvidence& evidence) {
  for (size_t j = 0; j < 32 && evidence.Total() < needed; ++j) {
    if (!start[j].Single() ||
        WindowBits(keyBytes[j % 4], 1) <= evidence.Bits[j]) {
      continue;
    }
    const std::vector<CommentSpan> spans = RefuteSpans(r, j, kBearOutBytes);
    if (!spans.empty() &&
        BearsOutValue(body, r.Mask, spans, j, keyBytes[j % 4], codePage)) {
      evidence.Bits[j] =
          std::max(evidence.Bits[j], WindowBits(keyBytes[j % 4], 1));
    }
  }
}

// Whether what other files taught (`start`) settles the moves of `best`,
// one of `contenders`: one with fewer than kMinMoves moves must leave its
// records little freedom under `start`, the bytes where the contenders
// differ taken as the comments chose them, against what its moves, its
// tree's closing and, where those fall short, its comments tell.
bool TaughtSettles(const MaskedBody& body, const XqfKeys& keys,
                   CodePage codePage,
                   const std::vector<CommentReading>& contenders,
                   const CommentReading& best, int32_t moves,
                   const CandidateSets& start) {
  if (moves >= kMinMoves)
    return true;
  CandidateSets chosen = start;
  for (const CommentReading& r : contenders) {
    for (size_t j = 0; j < 32; ++j) {
      if (!((*r.Sets)[j] == (*best.Sets)[j]))
        chosen[j] = (*best.Sets)[j];
    }
  }
  const double freedom = RecordFreedomBits(body, best, chosen);
  ClosureEvidence evidence = ClosureOf(body, best, start, keys.KeyBytes);
  if (FewMovesSettled(freedom, moves, evidence.Total()))
    return true;
  AddBorneOutBytes(body, best, start, keys.KeyBytes, codePage,
                   freedom + kSafetyBits - kBitsPerMove * moves, evidence);
  return FewMovesSettled(freedom, moves, evidence.Total());
}

// The mask bytes whose values the moves of the contenders read differently.
std::array<bool, 32> DifferingBytes(
    const std::vector<CommentReading>& contenders) {
  const CommentReading& first = contenders[0];
  std::array<bool, 32> differs{};
  for (const CommentReading& r : contenders) {
    for (size_t j = 0; j < 32; ++j)
      differs[j] = differs[j] || !((*r.Sets)[j] == (*first.Sets)[j]);
  }
  return differs;
}

// The comments that every one of `contenders` reads alike. A contender
// whose length field reads a comment longer, swallowing a record that the
// others read as a move, reads that comment otherwise; the others still
// weigh its values.
std::vector<CommentSpan> SharedComments(
    const std::vector<CommentReading>& contenders) {
  std::vector<CommentSpan> shared = contenders[0].Comments;
  for (const CommentReading& r : contenders) {
    std::erase_if(shared, [&](const CommentSpan& span) {
      return !std::binary_search(
          r.Comments.begin(), r.Comments.end(), span,
          [](const CommentSpan& a, const CommentSpan& b) {
            return a.Offset < b.Offset ||
                   (a.Offset == b.Offset && a.Length < b.Length);
          });
    });
  }
  return shared;
}

// The `comments` that the `differs` bytes reach, up to kMoveTextBytes
// bytes.
std::vector<CommentSpan> ReachedComments(
    const std::vector<CommentSpan>& comments,
    const std::array<bool, 32>& differs) {
  std::vector<CommentSpan> reached;
  int64_t bytes = 0;
  for (const CommentSpan& span : comments) {
    if (bytes >= kMoveTextBytes)
      break;
    if (!Reaches(span, differs))
      continue;
    reached.push_back(span);
    bytes += span.Length;
  }
  return reached;
}

// The mask that `r`'s values give at the `differs` bytes, every other byte
// as `first` has it.
BodyMask TrialMask(const CommentReading& first, const CommentReading& r,
                   const std::array<bool, 32>& differs) {
  BodyMask trial = first.Mask;
  for (size_t j = 0; j < 32; ++j)
    trial[j] = differs[j] ? r.Mask[j] : trial[j];
  return trial;
}

// The score of each contender's values at the `differs` bytes, every other
// byte as the first contender has it, over the `reached` comments. A comment
// that none of a contender's own values reaches scores as under the first,
// and is not scored again.
std::vector<int64_t> BorneOutScores(
    const MaskedBody& body, const std::vector<CommentReading>& contenders,
    const std::array<bool, 32>& differs,
    const std::vector<CommentSpan>& reached, CodePage codePage) {
  const CommentReading& first = contenders[0];
  std::vector<int64_t> firstScores;
  int64_t firstTotal = 0;
  for (const CommentSpan& span : reached) {
    firstScores.push_back(ScoreUnder(body, first.Mask, span, codePage));
    firstTotal += firstScores.back();
  }
  std::vector<int64_t> scores;
  for (const CommentReading& r : contenders) {
    const BodyMask trial = TrialMask(first, r, differs);
    std::array<bool, 32> own{};
    for (size_t j = 0; j < 32; ++j)
      own[j] = trial[j] != first.Mask[j];
    int64_t score = firstTotal;
    for (size_t c = 0; c < reached.size(); ++c) {
      if (Reaches(reached[c], own))
        score += ScoreUnder(body, trial, reached[c], codePage) - firstScores[c];
    }
    scores.push_back(score);
  }
  return scores;
}

// A few bytes overwritten inside the one comment that bears a value out
// can make a false value read it better too; so the comments are also
// weighed in pieces of kPieceBytes bytes, and the two neighbouring pieces
// that favour a value most are left out.
constexpr int32_t kPieceBytes = 16;

// Two trial masks: `base` with `ours` values at the `differs` bytes, and
// with `theirs`; Apart marks the bytes where the two differ.
struct MaskPair {
  BodyMask Ours{};
  BodyMask Theirs{};
  std::array<bool, 32> Apart{};
};

MaskPair PairUnder(const BodyMask& base, const BodyMask& ours,
                   const BodyMask& theirs,
                   const std::array<bool, 32>& differs) {
  MaskPair pair{base, base, {}};
  for (size_t j = 0; j < 32; ++j) {
    pair.Ours[j] = differs[j] ? ours[j] : base[j];
    pair.Theirs[j] = differs[j] ? theirs[j] : base[j];
    pair.Apart[j] = pair.Ours[j] != pair.Theirs[j];
  }
  return pair;
}

// How much better `pair.Ours` reads `span` than `pair.Theirs`: 0 when no
// byte where they differ reaches it.
int64_t LeadIn(const MaskedBody& body, const MaskPair& pair,
               const CommentSpan& span, CodePage codePage) {
  if (!Reaches(span, pair.Apart))
    return 0;
  return ScoreUnder(body, pair.Ours, span, codePage) -
         ScoreUnder(body, pair.Theirs, span, codePage);
}

struct PieceLeads {
  int64_t Total = 0;
  int64_t Most = 0;  // of two neighbouring pieces
};

// The lead of `pair.Ours` over `pair.Theirs` in `span`, weighed in pieces.
PieceLeads LeadsInPieces(const MaskedBody& body, const MaskPair& pair,
                         const CommentSpan& span, CodePage codePage) {
  PieceLeads leads;
  int64_t previous = 0;
  for (int32_t at = 0; at < span.Length; at += kPieceBytes) {
    const CommentSpan piece{span.Offset + at,
                            std::min(kPieceBytes, span.Length - at)};
    const int64_t lead = LeadIn(body, pair, piece, codePage);
    leads.Total += lead;
    leads.Most = std::max(leads.Most, previous + lead);
    previous = lead;
  }
  return leads;
}

// Whether `best` reads the `reached` comments no worse than `other` with
// the one that favours it most left out, and with the two neighbouring
// pieces that favour it most left out. Damage in one comment can make a
// false value read that comment far better (a byte that pairs anew the
// bytes of a text moved by one) while every other comment reads worse.
bool LeadsBeyondOneComment(const MaskedBody& body,
                           const std::vector<CommentReading>& contenders,
                           size_t best, size_t other,
                           const std::array<bool, 32>& differs,
                           const std::vector<CommentSpan>& reached,
                           CodePage codePage) {
  const MaskPair pair = PairUnder(contenders[0].Mask, contenders[best].Mask,
                                  contenders[other].Mask, differs);
  int64_t total = 0, most = 0;
  PieceLeads pieces;
  for (const CommentSpan& span : reached) {
    if (!Reaches(span, pair.Apart))
      continue;
    const int64_t lead = LeadIn(body, pair, span, codePage);
    total += lead;
    most = std::max(most, lead);
    const PieceLeads inSpan = LeadsInPieces(body, pair, span, codePage);
    pieces.Total += inSpan.Total;
    pieces.Most = std::max(pieces.Most, inSpan.Most);
  }
  return total - most >= 0 && pieces.Total - pieces.Most >= 0;
}

// A differing byte that turns a comment byte from the lead byte of a
// character into another pairs the bytes after it anew, and the open bytes
// beside were chosen for the first contender's pairing: under them a wrong
// value read up to 154 bits better than the maker's in synthetic games.
// Each contender is therefore also weighed with the open bytes up to
// kAroundReach from a differing byte chosen again for its own values, and
// the best must lead under every contender's choice and its own. The
// choosing scores at most kOwnChoiceWork comment bytes for all contenders;
// past that, no choice.
constexpr size_t kAroundReach = 2;
constexpr int64_t kOwnChoiceWork = int64_t{1} << 22;

// The `differs` bytes and the open bytes of `sets` within kAroundReach of
// one, bit j for mask byte j.
uint32_t BytesAround(const CandidateSets& sets,
                     const std::array<bool, 32>& differs) {
  uint32_t around = 0;
  for (size_t j = 0; j < 32; ++j) {
    bool near = false;
    for (size_t d = 0; d <= kAroundReach; ++d)
      near = near || differs[(j + d) & 31] || differs[(j + 32 - d) & 31];
    if (differs[j] || (near && sets[j].Count() > 1))
      around |= uint32_t{1} << j;
  }
  return around;
}

// The lead of `ours` values at the `differs` bytes over `theirs`, every
// other byte as `base` has it, over the `reached` comments.
int64_t LeadUnder(const MaskedBody& body, const BodyMask& base,
                  const BodyMask& ours, const BodyMask& theirs,
                  const std::array<bool, 32>& differs,
                  const std::vector<CommentSpan>& reached, CodePage codePage) {
  const MaskPair pair = PairUnder(base, ours, theirs, differs);
  int64_t lead = 0;
  for (const CommentSpan& span : reached)
    lead += LeadIn(body, pair, span, codePage);
  return lead;
}

// Whether `best` leads every other of `contenders` by `margin` over
// the `reached` comments, with the bytes around those where the two differ
// chosen again for each of the two and every other byte as that one has it:
// under the other's choice and under its own.
bool LeadsUnderOwnChoices(const MaskedBody& body,
                          const std::vector<CommentReading>& contenders,
                          size_t best, const std::array<bool, 32>& differs,
                          const std::vector<CommentSpan>& reached,
                          CodePage codePage, int64_t margin) {
  int64_t budget = kOwnChoiceWork;
  const CommentReading& ours = contenders[best];
  for (size_t c = 0; c < contenders.size(); ++c) {
    if (c == best)
      continue;
    std::array<bool, 32> apart{};
    for (size_t j = 0; j < 32; ++j)
      apart[j] = differs[j] && ours.Mask[j] != contenders[c].Mask[j];
    const uint32_t around = BytesAround(*ours.Sets, apart);
    CommentReading oursAgain{ours.Sets, ours.Mask, reached};
    CommentReading theirsAgain{contenders[c].Sets, contenders[c].Mask,
                               reached};
    if (!ChooseAgain(body, around, codePage, budget, oursAgain) ||
        !ChooseAgain(body, around, codePage, budget, theirsAgain)) {
      return false;
    }
    for (const BodyMask& base : {theirsAgain.Mask, oursAgain.Mask}) {
      if (LeadUnder(body, base, oursAgain.Mask, theirsAgain.Mask, differs,
                    reached, codePage) < margin) {
        return false;
      }
    }
  }
  return true;
}

// A contender's values at the differing bytes were chosen within its sets
// by the first 256 bytes of the comments that each byte reaches, and the
// contenders are weighed over every comment reached: a value chosen on
// the first comments may read the rest far worse than another value of
// the same sets (a flags byte whose values differ only in bits no record
// reads), and the contender then loses to a false one that it would have
// beaten. So the best must also lead each other contender by
// kChoiceMargin with that one's values at the differing bytes chosen
// anew over the reached comments, among those its sets allow: each byte
// in turn, every other byte as the first contender has it. The choosing
// scores at most kOwnBestWork comment bytes; past that, no choice.
constexpr int64_t kOwnBestWork = int64_t{1} << 22;

// The best score over `reached` of `r`'s values at the `differs` bytes,
// each chosen in turn among those its sets allow, every other byte as
// `first` has it; nothing when the work left runs out.
std::optional<int64_t> OwnBestScore(const MaskedBody& body,
                                    const CommentReading& first,
                                    const CommentReading& r,
                                    const std::array<bool, 32>& differs,
                                    const std::vector<CommentSpan>& reached,
                                    CodePage codePage, int64_t& left) {
  BodyMask trial = TrialMask(first, r, differs);
  const auto score = [&](const BodyMask& mask) {
    int64_t total = 0;
    for (const CommentSpan& span : reached) {
      total += ScoreUnder(body, mask, span, codePage);
      left -= span.Length;
    }
    return total;
  };
  int64_t best = score(trial);
  for (size_t j = 0; j < 32 && left >= 0; ++j) {
    if (!differs[j] || (*r.Sets)[j].Count() < 2)
      continue;
    uint8_t chosen = trial[j];
    (*r.Sets)[j].ForEach([&](uint8_t m) {
      trial[j] = m;
      const int64_t s = left >= 0 ? score(trial) : INT64_MIN;
      chosen = s > best ? m : chosen;
      best = std::max(best, s);
    });
    trial[j] = chosen;
  }
  return left >= 0 ? std::optional<int64_t>(best) : std::nullopt;
}

// Whether `best` (scoring `bestScore`) leads every other of `contenders` by
// `margin` with that one's values at the `differs` bytes chosen
// anew over the `reached` comments (OwnBestScore).
bool LeadsOverOwnBest(const MaskedBody& body,
                      const std::vector<CommentReading>& contenders,
                      size_t best, int64_t bestScore,
                      const std::array<bool, 32>& differs,
                      const std::vector<CommentSpan>& reached,
                      CodePage codePage, int64_t margin) {
  int64_t left = kOwnBestWork;
  for (size_t c = 0; c < contenders.size(); ++c) {
    bool open = false;
    for (size_t j = 0; j < 32; ++j)
      open = open || (differs[j] && (*contenders[c].Sets)[j].Count() > 1);
    if (c == best || !open)
      continue;
    const std::optional<int64_t> own = OwnBestScore(
        body, contenders[0], contenders[c], differs, reached, codePage, left);
    if (!own || bestScore - *own < margin)
      return false;
  }
  return true;
}

// More than kFewReadings contenders (a small body keeps up to 2,048
// readings) are weighed only when the comments reached, scored for each,
// come to at most kManyContendersWork bytes: each contender's comments are
// scored a few times over.
constexpr int64_t kManyContendersWork = int64_t{1} << 20;

bool WorkAllowed(size_t contenders, const std::vector<CommentSpan>& reached) {
  int64_t bytes = 0;
  for (const CommentSpan& span : reached)
    bytes += span.Length;
  return contenders <= kFewReadings ||
         static_cast<int64_t>(contenders) * bytes <= kManyContendersWork;
}

std::optional<size_t> BestBorneOut(
    const MaskedBody& body, const std::vector<CommentReading>& contenders,
    CodePage codePage, int64_t margin) {
  if (contenders.size() == 1)
    return 0;
  const std::array<bool, 32> differs = DifferingBytes(contenders);
  const std::vector<CommentSpan> reached =
      ReachedComments(SharedComments(contenders), differs);
  if (reached.empty() || !WorkAllowed(contenders.size(), reached))
    return std::nullopt;
  const std::vector<int64_t> scores =
      BorneOutScores(body, contenders, differs, reached, codePage);
  const auto best = static_cast<size_t>(
      std::max_element(scores.begin(), scores.end()) - scores.begin());
  int64_t lead = INT64_MAX;
  for (size_t c = 0; c < scores.size(); ++c) {
    if (c != best)
      lead = std::min(lead, scores[best] - scores[c]);
  }
  if (lead < margin)
    return std::nullopt;
  for (size_t c = 0; c < scores.size(); ++c) {
    if (c != best && !LeadsBeyondOneComment(body, contenders, best, c, differs,
                                            reached, codePage)) {
      return std::nullopt;
    }
  }
  if (!LeadsOverOwnBest(body, contenders, best, scores[best], differs, reached,
                        codePage, margin) ||
      !LeadsUnderOwnChoices(body, contenders, best, differs, reached,
                            codePage, margin)) {
    return std::nullopt;
  }
  return best;
}

// A move that one record alone reads may be damage that reads as a legal
// move by chance: an overwritten last record, say, that closes the tree
// under another value of a mask byte no other record reads, while its true
// reading stops there, is no reading of the whole body and never contends.
// Comment bytes that the same mask byte reads may tell. No value that the
// moves exclude may read them kMoveTextMargin better than the value taken;
// for the squares of the last record, where no later move could refute a
// false value, none may read them as well, each value tried with the open
// bytes beside it chosen anew for it (those `best` holds were chosen for
// its own value, and favour it). The first kRefuteBytes of the comments
// that reach each such byte are scored, kRefuteWork bytes in all. Every
// other mask byte is scored too, the first kRefuteOtherBytes of its
// comments: damage may read as a record under a false value of a byte
// that other records read (a flags byte, a length field, a square that one
// other move reads), and fewer bytes a value keep the cost down.
constexpr int32_t kRefuteBytes = 512;
constexpr int32_t kRefuteOtherBytes = 128;
constexpr int64_t kRefuteWork = int64_t{1} << 20;
constexpr int64_t kLastMoveMargin = 0;

// The comments of mask byte `j`, and the work left to score them.
struct RefuteScoring {
  const MaskedBody& Body;
  std::vector<CommentSpan> Spans;
  CodePage Code;
  int64_t& Left;

  int64_t Score(const BodyMask& mask) const {
    int64_t score = 0;
    for (const CommentSpan& span : Spans) {
      score += ScoreUnder(Body, mask, span, Code);
      Left -= span.Length;
    }
    return score;
  }
  // The score of `trial` with each open byte of `sets` beside `j` set to
  // the value that reads best.
  int64_t ScoreBeside(BodyMask trial, const CandidateSets& sets,
                      size_t j) const {
    for (const size_t k : {(j + 31) & 31, (j + 1) & 31}) {
      if (sets[k].Count() < 2)
        continue;
      int64_t best = INT64_MIN;
      uint8_t chosen = trial[k];
      sets[k].ForEach([&](uint8_t m) {
        trial[k] = m;
        const int64_t score = Score(trial);
        if (score > best) {
          best = score;
          chosen = m;
        }
      });
      trial[k] = chosen;
    }
    return Score(trial);
  }
};

// Whether a value of `values` that the sets of `best` exclude at mask byte
// `j` reads the comments of `scoring` `margin` better than the values they
// allow; with `beside`, the open bytes beside `j` chosen anew for each
// value. Not when the work left runs out.
bool RefutedAt(const RefuteScoring& scoring, const CommentReading& best,
               size_t j, const Candidates& values, int64_t margin,
               bool beside) {
  if (scoring.Spans.empty())
    return false;
  int64_t taken = INT64_MIN, excluded = INT64_MIN;
  values.ForEach([&](uint8_t m) {
    if (scoring.Left < 0)
      return;
    BodyMask trial = best.Mask;
    trial[j] = m;
    const int64_t score = beside ? scoring.ScoreBeside(trial, *best.Sets, j)
                                 : scoring.Score(trial);
    int64_t& kept = (*best.Sets)[j].Has(m) ? taken : excluded;
    kept = std::max(kept, score);
  });
  return scoring.Left >= 0 && excluded != INT64_MIN &&
         excluded - taken >= margin;
}

// Whether the comments of `best` refute a mask byte that one move of
// `reading` alone reads, out of the values that `start` leaves open.
bool OneMoveRefuted(const MaskedBody& body, const CommentReading& best,
                    const GameReading& reading, const CandidateSets& start,
                    CodePage codePage, int64_t& left) {
  for (size_t j = 0; j < 32; ++j) {
    if ((reading.OneMove >> j & 1) == 0 || start[j].Count() < 2)
      continue;
    const bool last = (reading.LastSquares >> j & 1) != 0;
    const RefuteScoring scoring{body, RefuteSpans(best, j, kRefuteBytes),
                                codePage, left};
    if (RefutedAt(scoring, best, j, start[j],
                  last ? kLastMoveMargin : kMoveTextMargin, last)) {
      return true;
    }
  }
  return false;
}

// Two neighbouring mask bytes that one move each alone reads (most often
// the two squares of one record) read neighbouring comment bytes, often
// the two bytes of one character: a value of one of them tried alone, the
// other kept, pairs that character with a false byte and reads it worse,
// and only the two changed together read it right. A damaged record read
// as a legal move under false values of its two squares once read the
// first 128 bytes of its comments 50 bits worse than the file's own two
// values did (all of them 96 bits), though each of those alone read them
// worse than the false one. So such two bytes are also weighed together:
// no pair of values that the moves exclude may read the comments that
// reach either kMoveTextMargin better than the pairs they allow. The
// first kRefutePairBytes of those comments are scored under every pair,
// kPairWork bytes in all; two bytes whose pairs would pass what is left
// are not weighed.
constexpr int32_t kRefutePairBytes = 128;
constexpr int64_t kPairWork = int64_t{1} << 18;

// Whether a pair of values of mask bytes `j` and `k` that the sets of
// `best` exclude reads the comments of `scoring` kMoveTextMargin better
// than the pairs they allow. Not when the work would pass what is left.
bool PairRefutedAt(const RefuteScoring& scoring, const CommentReading& best,
                   size_t j, size_t k, const CandidateSets& start) {
  int64_t bytes = 0;
  for (const CommentSpan& span : scoring.Spans)
    bytes += span.Length;
  if (bytes == 0 ||
      bytes * start[j].Count() * start[k].Count() > scoring.Left) {
    return false;
  }
  const CandidateSets& sets = *best.Sets;
  int64_t taken = INT64_MIN, excluded = INT64_MIN;
  BodyMask trial = best.Mask;
  start[j].ForEach([&](uint8_t a) {
    trial[j] = a;
    start[k].ForEach([&](uint8_t b) {
      trial[k] = b;
      const int64_t score = scoring.Score(trial);
      int64_t& kept = sets[j].Has(a) && sets[k].Has(b) ? taken : excluded;
      kept = std::max(kept, score);
    });
  });
  return taken != INT64_MIN && excluded != INT64_MIN &&
         excluded - taken >= kMoveTextMargin;
}

// Whether the comments of `best` refute two neighbouring mask bytes that
// one move each of `reading` alone reads, out of the values that `start`
// leaves open.
bool PairRefuted(const MaskedBody& body, const CommentReading& best,
                 const GameReading& reading, const CandidateSets& start,
                 CodePage codePage) {
  int64_t left = kPairWork;
  for (size_t j = 0; j < 32; ++j) {
    const size_t k = (j + 1) & 31;
    if ((reading.OneMove >> j & 1) == 0 || (reading.OneMove >> k & 1) == 0)
      continue;
    std::array<bool, 32> both{};
    both[j] = both[k] = true;
    const RefuteScoring scoring{
        body, RefuteSpans(best, both, kRefutePairBytes), codePage, left};
    if (PairRefutedAt(scoring, best, j, k, start))
      return true;
  }
  return false;
}

// Whether `spans` read a control byte, which no comment holds, with mask
// byte `j` set to `m`.
bool ReadsControlByte(const MaskedBody& body,
                      const std::vector<CommentSpan>& spans, size_t j,
                      uint8_t m) {
  for (const CommentSpan& span : spans) {
    const auto skip =
        static_cast<int32_t>((j - static_cast<size_t>(span.Offset)) & 31);
    for (int32_t p = span.Offset + skip; p < span.Offset + span.Length;
         p += 32) {
      if (IsControl(body.Plain(p, m)))
        return true;
    }
  }
  return false;
}

// Whether the comments of `best` refute any other mask byte of it: a value
// of `start` that its sets exclude, under which the comments that reach
// the byte (their first kRefuteOtherBytes) read no control byte, reads
// them kMoveTextMargin better than every value the sets allow; for the
// length field of the last record, which no later record checks, as well
// as it, each value with the open bytes beside chosen anew. The value
// taken is weighed first, and the others that the sets allow only when an
// excluded value leads it: it was chosen over other comments, or before
// the bytes beside it, and another allowed value may read these better.
bool OtherRefuted(const MaskedBody& body, const CommentReading& best,
                  const GameReading& reading, const CandidateSets& start,
                  CodePage codePage, int64_t& left) {
  for (size_t j = 0; j < 32; ++j) {
    if ((reading.OneMove >> j & 1) != 0)
      continue;
    const RefuteScoring scoring{body, RefuteSpans(best, j, kRefuteOtherBytes),
                                codePage, left};
    const Candidates& taken = (*best.Sets)[j];
    Candidates values = Candidates::Only(best.Mask[j]);
    start[j].ForEach([&](uint8_t m) {
      if (!taken.Has(m) && !ReadsControlByte(body, scoring.Spans, j, m))
        values.Add(m);
    });
    const bool last = (reading.LastLength >> j & 1) != 0;
    const int64_t margin = last ? kLastMoveMargin : kMoveTextMargin;
    if (values.Count() < 2 ||
        !RefutedAt(scoring, best, j, values, margin, last)) {
      continue;
    }
    values |= taken;
    // Out of work, the refutation stands.
    if (RefutedAt(scoring, best, j, values, margin, last) || left < 0)
      return true;
  }
  return false;
}

// Whether the comments of `best` refute a mask byte of `reading`, out of
// the values that `start` leaves open: first those that one move alone
// reads, then every other. A value that a damaged record alone excludes
// (a square that one other move reads, its flags, its length) is as good
// as far as the records tell, and the damage reads as a record under the
// value taken.
bool CommentsRefute(const MaskedBody& body, const CommentReading& best,
                    const GameReading& reading, const CandidateSets& start,
                    CodePage codePage) {
  int64_t left = kRefuteWork;
  return OneMoveRefuted(body, best, reading, start, codePage, left) ||
         OtherRefuted(body, best, reading, start, codePage, left) ||
         PairRefuted(body, best, reading, start, codePage);
}

// The values of each mask byte under which every record of `body` reads as
// under `mask` (the root's squares, which play no move, aside): a square or
// a length field read with the byte leaves its value only, a flags byte the
// values that keep the flag class of every record read with it. The records
// are taken in the order they lie, up to one whose comment leaves the body.
CandidateSets AlikeValues(const MaskedBody& body, const BodyMask& mask) {
  CandidateSets alike;
  alike.fill(Candidates::Span(0, 127));
  const auto only = [&](int32_t p) {
    const auto j = static_cast<size_t>(p & 31);
    alike[j] &= Candidates::Only(mask[j]);
  };
  const auto plain = [&](int32_t p) {
    return body.Plain(p, mask[static_cast<size_t>(p & 31)]);
  };
  for (int32_t p = 0; body.Size - p >= kRecordSize<Layout::Keyed>;) {
    if (p > 0) {
      only(p + kSourceAt);
      only(p + kDestinationAt);
    }
    const uint8_t flags = plain(p + kFlagsAt);
    alike[static_cast<size_t>((p + kFlagsAt) & 31)] &= Candidates::Reading(
        body.Stored(p + kFlagsAt), static_cast<uint8_t>(flags & 0xE0), 32);
    p += kRecordSize<Layout::Keyed>;
    if ((flags & kHasLength) == 0)
      continue;
    if (body.Size - p < kRecordWithLengthSize - kRecordSize<Layout::Keyed>)
      break;
    uint32_t field = 0;
    for (int32_t k = 0; k < 4; ++k) {
      only(p + k);
      field |= uint32_t{plain(p + k)} << (8 * k);
    }
    const int64_t length = static_cast<int32_t>(field - body.CommentKey);
    if (length < 0 || length > body.Size - p - 4)
      break;
    p += 4 + static_cast<int32_t>(length);
  }
  return alike;
}

// The control bytes that `spans` read under `mask`, counted up to 2, and
// where the first lies (-1 for none).
struct ControlBytes {
  int32_t Count = 0;
  int32_t At = -1;
};

ControlBytes FindControlBytes(const MaskedBody& body,
                              const std::vector<CommentSpan>& spans,
                              const BodyMask& mask) {
  ControlBytes found;
  for (const CommentSpan& span : spans) {
    for (int32_t p = span.Offset; p < span.Offset + span.Length; ++p) {
      if (!IsControl(body.Plain(p, mask[static_cast<size_t>(p & 31)])))
        continue;
      found.At = found.Count == 0 ? p : found.At;
      if (++found.Count == 2)
        return found;
    }
  }
  return found;
}

// How many bytes of `spans` read with each mask byte read as each byte value
// under `mask`.
using PlainCounts = std::vector<std::array<int32_t, 256>>;

PlainCounts CountPlainBytes(const MaskedBody& body,
                            const std::vector<CommentSpan>& spans,
                            const BodyMask& mask) {
  PlainCounts counts(32);
  for (const CommentSpan& span : spans) {
    for (int32_t p = span.Offset; p < span.Offset + span.Length; ++p) {
      const auto j = static_cast<size_t>(p & 31);
      ++counts[j][body.Plain(p, mask[j])];
    }
  }
  return counts;
}

// How many of the bytes that `counts` holds for mask byte `j`, read under
// `taken`, read as control bytes under `m` (up to 2).
int32_t ControlsUnder(const PlainCounts& counts, size_t j, uint8_t taken,
                      uint8_t m) {
  static const std::vector<uint8_t> kControls = [] {
    std::vector<uint8_t> controls;
    for (int c = 0; c < 256; ++c) {
      if (IsControl(static_cast<uint8_t>(c)))
        controls.push_back(static_cast<uint8_t>(c));
    }
    return controls;
  }();
  const auto shift = static_cast<uint8_t>(taken - m);
  int32_t count = 0;
  for (const uint8_t c : kControls) {
    count += counts[j][static_cast<uint8_t>(c - shift)];
    if (count >= 2)
      break;
  }
  return count;
}

// The bytes that comments of both `a` and `b` hold, in comments that reach
// mask byte `j`, but the byte at `cut`: kRefuteBytes at most.
std::vector<CommentSpan> SharedSpans(const std::vector<CommentSpan>& a,
                                     const std::vector<CommentSpan>& b,
                                     size_t j, int32_t cut) {
  std::array<bool, 32> only{};
  only[j] = true;
  std::vector<CommentSpan> shared;
  int32_t left = kRefuteBytes;
  const auto add = [&](int32_t from, int32_t to) {
    const CommentSpan span{from, std::min(to - from, left)};
    if (span.Length > 0 && Reaches(span, only)) {
      shared.push_back(span);
      left -= span.Length;
    }
  };
  for (size_t x = 0, y = 0; x < a.size() && y < b.size();) {
    const int32_t from = std::max(a[x].Offset, b[y].Offset);
    const int32_t to = std::min(a[x].Offset + a[x].Length,
                                b[y].Offset + b[y].Length);
    if (cut >= from && cut < to) {
      add(from, cut);
      add(cut + 1, to);
    } else {
      add(from, to);
    }
    (a[x].Offset + a[x].Length < b[y].Offset + b[y].Length ? x : y) += 1;
  }
  return shared;
}

// Damage that hits a comment may write a control byte into it, which no
// comment holds: under the file's own value of a mask byte that the same
// comment byte is read with, the layout is then refused, and another value,
// which reads a record otherwise (another flag class, a longer comment that
// swallows records), may read the body as a damaged or whole game. So a
// value of `start` that the sets of `r` exclude and that reads a record
// otherwise, under which every record of the body reads as legal play that
// closes the tree exactly at its end and the comments hold one control
// byte at most (a few bytes overwritten write one at most with any one
// mask byte: its bytes lie 32 apart), is weighed as a value that the
// records exclude (OtherRefuted): when the comments that both read, that
// control byte left out, read kMoveTextMargin better under it, the open
// bytes beside chosen anew for it, the reading is refused. Only values
// that the comments of `r` exclude by exactly one control byte are tried:
// kOneControlWork records read in all. At a byte where the comments chose
// between contending moves (`chosen`), the choice holds only if the value
// chosen reads them best: such a value, which the control byte alone set
// aside, refuses the reading when it reads them better at all. A one-move
// square between two comments, whose maker's value a damaged comment byte
// read as a control byte, once left two false values that the comments
// chose between; the maker's value read the comments 25 bits better than
// the one chosen. (Requiring the value chosen to lead it by
// 32 bits left intact games unread.)
constexpr int64_t kOneControlWork = int64_t{1} << 20;
constexpr int64_t kChosenByteMargin = 1;

// The bytes where `contenders`, when more than one, read the moves
// differently.
std::array<bool, 32> ChosenBytes(
    const std::vector<CommentReading>& contenders) {
  if (contenders.size() < 2)
    return {};
  return DifferingBytes(contenders);
}

// The bytes whose values the first `count` of `readings` allow apart (none
// for a `count` below 2).
std::array<bool, 32> SetsApart(const std::vector<GameReading>& readings,
                               size_t count) {
  std::array<bool, 32> apart{};
  for (size_t c = 1; c < count; ++c) {
    for (size_t j = 0; j < 32; ++j)
      apart[j] = apart[j] || !(readings[c].Sets[j] == readings[0].Sets[j]);
  }
  return apart;
}

// Whether the comments that `r` and `trial` (whose comments are
// `comments`) both read, the byte at `cut` left out, read kMoveTextMargin
// better under `trial`'s value of mask byte `j` than under `r`'s.
bool BearsOut(const MaskedBody& body, const CommentReading& r,
              const BodyMask& trial, size_t j,
              const std::vector<CommentSpan>& comments, int32_t cut,
              int64_t margin, CodePage codePage) {
  int64_t left = kRefuteWork;
  const RefuteScoring scoring{body, SharedSpans(r.Comments, comments, j, cut),
                              codePage, left};
  const int64_t lead =
      scoring.ScoreBeside(trial, *r.Sets, j) - scoring.Score(r.Mask);
  return left >= 0 && lead >= margin;
}

bool OneControlByteExcludes(const MaskedBody& body, const XqfKeys& keys,
                            const std::array<uint8_t, 32>& points,
                            const CommentReading& r, const CandidateSets& start,
                            const std::array<bool, 32>& chosen,
                            CodePage codePage) {
  const std::span<const uint8_t> bytes(body.Bytes,
                                       static_cast<size_t>(body.Size));
  const CandidateSets alike = AlikeValues(body, r.Mask);
  const PlainCounts counts = CountPlainBytes(body, r.Comments, r.Mask);
  int64_t left = kOneControlWork;
  bool excluded = false;
  for (size_t j = 0; j < 32 && !excluded; ++j) {
    start[j].ForEach([&](uint8_t m) {
      if (excluded || left < 0 || (*r.Sets)[j].Has(m) || alike[j].Has(m))
        return;
      if (ControlsUnder(counts, j, r.Mask[j], m) != 1)
        return;
      BodyMask trial = r.Mask;
      trial[j] = m;
      std::vector<CommentSpan> comments;
      const FitReport fit =
          CheckFit(bytes, trial, keys, points, INT32_MAX, &comments);
      left -= fit.Records;
      if (!fit.Fits())
        return;
      const ControlBytes control = FindControlBytes(body, comments, trial);
      const int64_t margin = chosen[j] ? kChosenByteMargin : kMoveTextMargin;
      excluded = control.Count < 2 && BearsOut(body, r, trial, j, comments,
                                               control.At, margin, codePage);
    });
  }
  return excluded;
}

// The readings of the whole `body` under `start`, when there are some
// (with kMinMoves moves or more, unless `taught`); `damaged` as for
// RecoverMask.
std::optional<std::vector<GameReading>> WholeReadings(
    const MaskedBody& body, const std::array<uint8_t, 32>& points,
    const CandidateSets& start, bool taught, bool* damaged) {
  std::vector<GameReading> readings;
  bool noLayout = false;
  if (!FindReadings(body, points, start, readings, &noLayout)) {
    if (damaged != nullptr)
      *damaged = noLayout;
    return std::nullopt;
  }
  // The readings with the most moves contend; one with far fewer explains
  // the body by chance (a long comment in place of moves), not by play, and
  // the search has set it aside.
  if (readings.empty() || (!taught && readings[0].Moves < kMinMoves)) {
    if (damaged != nullptr)
      *damaged = true;
    return std::nullopt;
  }
  return readings;
}

// Kept apart from the code that every conversion runs (cold): most files
// never come here. `start` holds the mask values each byte may take; when
// `taught`, they come from other files, and a reading with few moves is
// taken if those files leave its records little freedom.
// `damaged`, when given, is set when no reading of the whole body has
// kMinMoves moves, or the comments refute the one taken (or a value that
// one control byte excludes), so that the body may be damaged or cut.
[[gnu::cold]] std::optional<Recovery> RecoverMask(
    const MaskedBody& body, const XqfKeys& keys,
    const std::array<uint8_t, 32>& points, CodePage codePage,
    const CandidateSets& start, bool taught, bool* damaged = nullptr) {
  const std::optional<std::vector<GameReading>> found =
      WholeReadings(body, points, start, taught, damaged);
  if (!found)
    return std::nullopt;
  const std::vector<GameReading>& readings = *found;
  std::optional<std::vector<CommentReading>> contenders =
      ReadContenders(body, keys, points, codePage, readings);
  if (!contenders)
    return std::nullopt;
  // Contenders differ in a move. A move read wrong is worse than none: the
  // comments choose only when they bear out one move far better than the
  // others.
  const std::optional<size_t> chosen =
      BestBorneOut(body, *contenders, codePage, kChoiceMargin);
  if (!chosen)
    return std::nullopt;
  CommentReading& best = (*contenders)[*chosen];
  if (taught &&
      !TaughtSettles(body, keys, codePage, *contenders, best,
                     readings[0].Moves, start)) {
    return std::nullopt;
  }
  if (LooksLikeDamagedStandard(*best.Sets, best.Mask, keys))
    return std::nullopt;
  if (CommentsRefute(body, best, readings[*chosen], start, codePage) ||
      OneControlByteExcludes(body, keys, points, best, start,
                             ChosenBytes(*contenders), codePage)) {
    // Likely damaged: the damaged search may read it up to the damage.
    if (damaged != nullptr)
      *damaged = true;
    return std::nullopt;
  }
  ChooseWithRepeats(body, best, codePage);
  return Recovery{best.Mask, *best.Sets, CommentReadBytes(best.Comments), false,
                  best.Comments, contenders->size() > 1};
}

// A damaged or cut body's mask: every reading within kMoveMargin of the
// most must read its records alike under every mask its sets allow, from
// the first record to the one where the game stops, and all of them must
// allow one mask, so that every one reads the records as the others do, or
// the comments must bear one of them out. The mask is taken from the values
// that all allow, or that one allows; more than kDamagedContenders readings
// contending leave it unread.
constexpr size_t kDamagedContenders = 64;

// Whether the moves settle each mask byte that one legal move alone of
// `reading` reads as a square (`mask` one of the masks it allows): under
// every other value that `start` allows the byte, the records read as legal
// moves stop at least kMoveMargin records before the reading's span. A
// value that one move alone reads is otherwise as good as one that reads
// that move otherwise, and the record that would refute it may lie in the
// span, where a false reading that reads the damage as a move passes it.
bool MovesSettleOneMoveBytes(std::span<const uint8_t> bytes,
                             const XqfKeys& keys,
                             const std::array<uint8_t, 32>& points,
                             const GameReading& reading, const BodyMask& mask,
                             const CandidateSets& start) {
  const int32_t limit = reading.Before + 1 - kMoveMargin;
  for (size_t j = 0; j < 32; ++j) {
    if ((reading.OneMove >> j & 1) != 0 &&
        !MovesSettleByte(bytes, mask, keys, points, j, start[j], limit)) {
      return false;
    }
  }
  return true;
}

// The number of contenders among a damaged body's `readings` (those within
// kMoveMargin moves of the most), when there are at most
// kDamagedContenders, each reads its records up to the stop alike under
// every mask its sets allow, the moves settle the bytes that one move alone
// reads (of the values `start` allows), and one of them read `prefix` legal
// moves before its span or the end.
std::optional<size_t> DamagedContenders(
    std::span<const uint8_t> bytes, const XqfKeys& keys,
    const std::array<uint8_t, 32>& points,
    const std::vector<GameReading>& readings, const CandidateSets& start,
    int32_t prefix) {
  size_t count = 0;
  int32_t before = 0;
  for (; count < readings.size(); ++count) {
    const GameReading& reading = readings[count];
    if (reading.Moves <= readings[0].Moves - kMoveMargin)
      break;
    if (count == kDamagedContenders)
      return std::nullopt;
    before = std::max(before, reading.Before);
    BodyMask mask{};
    for (size_t j = 0; j < 32; ++j)
      mask[j] = reading.Sets[j].First();
    if (reading.OneMove != 0 &&
        !MovesSettleOneMoveBytes(bytes, keys, points, reading, mask, start)) {
      return std::nullopt;
    }
    if (!CheckFit(bytes, mask, keys, points, INT32_MAX, nullptr,
                  &reading.Settled)
             .Alike) {
      return std::nullopt;
    }
  }
  if (before < prefix)
    return std::nullopt;
  return count;
}

// The values that all the first `count` of `readings` allow; nothing when
// two of them allow no common mask.
std::optional<CandidateSets> CommonSets(
    const std::vector<GameReading>& readings, size_t count) {
  CandidateSets common = readings[0].Sets;
  for (size_t c = 1; c < count; ++c) {
    for (size_t j = 0; j < 32; ++j) {
      common[j] &= readings[c].Sets[j];
      if (common[j].Empty())
        return std::nullopt;
    }
  }
  return common;
}

// Keeps in each of `contenders` only the comments that all of them read:
// past the stop, where the records may read otherwise, they may differ.
void KeepSharedComments(std::vector<CommentReading>& contenders) {
  const std::vector<CommentSpan> shared = SharedComments(contenders);
  for (CommentReading& r : contenders)
    r.Comments = shared;
}

// The move reader's way through a body under one mask: each record's
// squares, its next-move flag, its comment length, and where it goes in the
// tree: the next move of its line, or the alternative that an earlier
// record announced. Two masks under which the walks are the same read one
// tree, whatever else they read otherwise (the sibling bit of a record
// whose alternative never comes, before the body ends).
class TreeWalk {
 public:
  TreeWalk(const MaskedBody& body, const XqfKeys& keys, const BodyMask& mask)
      : FBody(body),
        FKeys{keys.FromKey, keys.ToKey, keys.CommentKey},
        FMask(mask) {}

  struct Step {
    uint8_t Source = 0;
    uint8_t Destination = 0;
    bool HasNext = false;
    int32_t CommentLength = 0;
    int32_t AlternativeOf = -1;  // the announcing record; -1: a next move
    bool operator==(const Step&) const = default;
  };

  // The next record's step; nothing where the reader stops.
  std::optional<Step> Next() {
    if (FPosition >= FBody.Size || !(FLastHasNext || !FPending.empty()) ||
        FBody.Size - FPosition < kRecordSize<Layout::Keyed>) {
      return std::nullopt;
    }
    Step step;
    if (!FLastHasNext) {
      step.AlternativeOf = FPending.back();
      FPending.pop_back();
    }
    const Record r = ReadRecord();
    step.Source = r.Source;
    step.Destination = r.Destination;
    step.HasNext = r.HasNext;
    step.CommentLength = r.CommentLength;
    FPosition += r.Size;
    if (r.CommentLength > 0 && r.CommentLength <= FBody.Size - FPosition)
      FPosition += r.CommentLength;
    if (r.HasSibling)
      FPending.push_back(FRecords);
    FLastHasNext = r.HasNext;
    ++FRecords;
    return step;
  }
  // Whether the tree is still open where the reader stopped.
  bool Open() const { return FLastHasNext || !FPending.empty(); }

 private:
  Record ReadRecord() const {
    std::array<uint8_t, kRecordWithLengthSize> bytes{};
    const int32_t available =
        std::min(FBody.Size - FPosition, kRecordWithLengthSize);
    for (int32_t i = 0; i < available; ++i) {
      const int32_t p = FPosition + i;
      bytes[static_cast<size_t>(i)] =
          FBody.Plain(p, FMask[static_cast<size_t>(p & 31)]);
    }
    return DecodeRecord<Layout::Keyed>(bytes.data(), available, FKeys);
  }

  const MaskedBody& FBody;
  const RecordKeys FKeys;
  const BodyMask& FMask;
  std::vector<int32_t> FPending;  // records whose alternative is announced
  int32_t FPosition = 0;
  int32_t FRecords = 0;
  bool FLastHasNext = true;
};

// Whether the move reader reads one tree from `body` under `a` and `b`:
// the same records, comment lengths and places in the tree, and the tree
// left open or closed alike.
bool ReadsOneTree(const MaskedBody& body, const XqfKeys& keys,
                  const BodyMask& a, const BodyMask& b) {
  TreeWalk first(body, keys, a), second(body, keys, b);
  for (;;) {
    const std::optional<TreeWalk::Step> x = first.Next();
    const std::optional<TreeWalk::Step> y = second.Next();
    if (x != y)
      return false;
    if (!x)
      return first.Open() == second.Open();
  }
}

// Whether every one of `contenders` reads the tree that the first reads.
bool AllReadOneTree(const MaskedBody& body, const XqfKeys& keys,
                    const std::vector<CommentReading>& contenders) {
  for (size_t c = 1; c < contenders.size(); ++c) {
    if (!ReadsOneTree(body, keys, contenders[0].Mask, contenders[c].Mask))
      return false;
  }
  return true;
}

// Contenders of a cut body often differ only in the sibling bit of records
// of the main line: the alternatives they announce would follow the main
// line's end, past the cut, so they read one tree (moves, comment lengths,
// where the game stops) and differ in comment bytes only, those that the
// flags byte's mask byte reads. No move is chosen between them: the
// comments, whole up to the cut, choose by the margin between the readings
// of a whole body, not the damaged one's (in synthetic runs every wrong
// choice between such contenders led by less than 12 bits).
constexpr int64_t kOneTreeChoiceMargin = kChoiceMargin;

// Whether `contenders`, which read one tree, write one document: no comment
// byte that they read is read with a mask byte where they differ. Which of
// them is taken then changes nothing that is written; the first is taken
// (the search tries the commonest flag classes first, those without the
// sibling bit): the file's own in 99.7 % of such cases in synthetic runs.
bool WriteOneDocument(const std::vector<CommentReading>& contenders) {
  return ReachedComments(contenders[0].Comments, DifferingBytes(contenders))
      .empty();
}

// Among the first `count` of a damaged body's `readings`, which allow no
// common mask: the one whose values the comments bear out by
// kDamagedChoiceMargin against every other, as between the readings of a
// whole body (BestBorneOut); when all read one tree, by kOneTreeChoiceMargin,
// or the first when they write one document.
std::optional<size_t> DamagedBorneOut(const MaskedBody& body,
                                      const XqfKeys& keys,
                                      const std::vector<GameReading>& readings,
                                      size_t count, CodePage codePage) {
  // All but the first are read beside it, as for many readings of a whole
  // body: only the comments their own values reach are read anew.
  std::vector<CommentReading> contenders;
  contenders.push_back(
      ReadDamagedComments(body, keys, readings[0].Sets, codePage));
  for (size_t c = 1; c < count; ++c) {
    contenders.push_back(ReadDamagedCommentsBeside(
        body, keys, readings[c].Sets, contenders[0], codePage));
  }
  KeepSharedComments(contenders);
  if (!AllReadOneTree(body, keys, contenders))
    return BestBorneOut(body, contenders, codePage, kDamagedChoiceMargin);
  if (WriteOneDocument(contenders))
    return 0;
  return BestBorneOut(body, contenders, codePage, kOneTreeChoiceMargin);
}

// The layout windows that a damaged body's search starts from, widest
// first. A wider window pins more of the mask before the game search
// branches, which then often ends within its bounds where the narrowest
// does not. Readings found from a window of w records are taken only when
// one read w + kMoveMargin legal moves before its span: the true reading,
// at most kMoveMargin behind it there (as kDamagedPrefix stands to
// kSpanFrom), read the window whole and was found too.
constexpr int32_t kDamagedWindows[] = {64, 32, kSpanFrom};

[[gnu::cold]] std::optional<Recovery> RecoverDamaged(
    const MaskedBody& body, const XqfKeys& keys,
    const std::array<uint8_t, 32>& points, CodePage codePage,
    const CandidateSets& start) {
  const std::span<const uint8_t> bytes(body.Bytes,
                                       static_cast<size_t>(body.Size));
  DamagedWork work = DamagedWorkFor(body);
  for (const int32_t window : kDamagedWindows) {
    std::vector<GameReading> readings;
    if (!FindDamagedReadings(body, points, start, window, work, readings) ||
        readings.empty() || readings[0].Moves < kMinMoves) {
      continue;
    }
    const int32_t prefix = window == kSpanFrom ? kDamagedPrefix
                                               : window + kMoveMargin;
    const std::optional<size_t> count =
        DamagedContenders(bytes, keys, points, readings, start, prefix);
    if (!count)
      continue;
    std::optional<CandidateSets> common = CommonSets(readings, *count);
    const bool chosenByComments = !common;
    const auto apart = SetsApart(readings, chosenByComments ? *count : 0);
    if (!common) {
      const std::optional<size_t> chosen =
          DamagedBorneOut(body, keys, readings, *count, codePage);
      if (!chosen)
        continue;
      common = readings[*chosen].Sets;
    }
    CommentReading r = ReadDamagedComments(body, keys, *common, codePage);
    if (LooksLikeDamagedStandard(*common, r.Mask, keys))
      return std::nullopt;
    if (OneControlByteExcludes(body, keys, points, r, start, apart, codePage))
      continue;
    ChooseWithRepeats(body, r, codePage);
    return Recovery{r.Mask, *common, CommentReadBytes(r.Comments), true, {},
                    chosenByComments};
  }
  return std::nullopt;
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

// A damaged or cut file of a maker whose whole text the pool knows: the
// mask that text gives, when the records before the damage read with it as
// at least kMinMoves legal moves, exactly as a file masked with the
// standard text is read up to its damage. Exactly one text must do so.
std::optional<Recovery> ReadDamagedWithPool(
    const MaskedBody& body, const XqfKeys& keys,
    const std::array<uint8_t, 32>& points, const MaskPool& pool) {
  const std::span<const uint8_t> bytes(body.Bytes,
                                       static_cast<size_t>(body.Size));
  std::optional<Recovery> found;
  for (const TextSets& text : pool.Texts()) {
    const CandidateSets sets = MaskSetsOf(text, keys.KeyBytes);
    Recovery r;
    bool whole = true;
    for (size_t j = 0; j < 32 && whole; ++j) {
      whole = sets[j].Count() == 1;
      r.Mask[j] = whole ? sets[j].First() : 0;
    }
    if (!whole)
      continue;
    const FitReport fit = CheckFit(bytes, r.Mask, keys, points, INT32_MAX);
    if (fit.Records - 1 < kMinMoves ||
        LooksLikeDamagedStandard(sets, r.Mask, keys)) {
      continue;
    }
    if (found && found->Mask != r.Mask)
      return std::nullopt;
    r.Pinned = sets;
    found = r;
  }
  return found;
}

// A mask that the body's records pin down (`reading` Recovered), else one
// that the texts of `pool` read it with (Learned). `searched`: whether the
// pool's texts were searched.
std::optional<Recovery> LearnMask(const MaskedBody& view, const XqfKeys& keys,
                                  const std::array<uint8_t, 32>& points,
                                  CodePage codePage, const MaskPool* pool,
                                  MaskReading& reading, bool& searched) {
  bool damaged = false;
  std::optional<Recovery> recovery = RecoverMask(
      view, keys, points, codePage, PrintableStart(keys), false, &damaged);
  reading = MaskReading::Recovered;
  if (!recovery && pool != nullptr) {
    searched = true;
    recovery = LearnFromPool(view, keys, points, codePage, *pool);
    if (!recovery)
      recovery = ReadDamagedWithPool(view, keys, points, *pool);
    reading = MaskReading::Learned;
  }
  if (!recovery && damaged) {
    recovery =
        RecoverDamaged(view, keys, points, codePage, PrintableStart(keys));
    reading = MaskReading::Recovered;
  }
  return recovery;
}

// What the texts of `pool` that agree with the moves' values `pinned` give
// each mask byte of a file with `keyBytes`: the value where they pin it
// alike, else -1.
std::array<int16_t, 32> TaughtBytes(const CandidateSets& pinned,
                                    const std::array<uint8_t, 4>& keyBytes,
                                    const MaskPool* pool) {
  std::array<std::optional<uint8_t>, 32> taught;
  std::array<bool, 32> conflict{};
  if (pool != nullptr) {
    for (const TextSets& text : pool->Texts()) {
      const CandidateSets sets = MaskSetsOf(text, keyBytes);
      bool agrees = true;
      for (size_t j = 0; j < 32 && agrees; ++j) {
        Candidates both = sets[j];
        both &= pinned[j];
        agrees = !both.Empty();
      }
      if (!agrees)
        continue;
      for (size_t j = 0; j < 32; ++j) {
        if (sets[j].Count() != 1)
          continue;
        if (taught[j] && *taught[j] != sets[j].First())
          conflict[j] = true;
        taught[j] = sets[j].First();
      }
    }
  }
  std::array<int16_t, 32> given{};
  for (size_t j = 0; j < 32; ++j)
    given[j] = taught[j] && !conflict[j] ? *taught[j] : int16_t{-1};
  return given;
}

// Sets the mask bytes that the moves of `recovery` leave open and that
// comments read to the values the texts of `pool` pin, where the texts that
// agree with the moves agree among themselves, and notes in `dependence`
// what they gave. Whether a byte that comments read is left to the text
// model all the same.
bool FillFromPool(Recovery& recovery, const XqfKeys& keys,
                  const MaskPool* pool, PoolDependence& dependence) {
  const std::array<int16_t, 32> taught =
      TaughtBytes(recovery.Pinned, keys.KeyBytes, pool);
  dependence.KeyBytes = keys.KeyBytes;
  dependence.Pinned = recovery.Pinned;
  bool open = false;
  for (size_t j = 0; j < 32; ++j) {
    if (!recovery.CommentRead[j] || recovery.Pinned[j].Count() == 1)
      continue;
    dependence.Open[j] = true;
    dependence.Taught[j] = taught[j];
    if (taught[j] >= 0) {
      recovery.Mask[j] = static_cast<uint8_t>(taught[j]);
    } else {
      open = true;
    }
  }
  return open;
}

// The comment bytes that evidence carries for one mask byte its moves leave
// open, and for one comment: as many as the text model weighs.
constexpr int32_t kEvidenceBytes = 256;

// What `recovery` of the masked `body` teaches the pool: its pinned values
// and, up to kEvidenceBytes for each mask byte that its moves leave open,
// the comments that read that byte.
MaskEvidence EvidenceOf(std::span<const uint8_t> body, const XqfKeys& keys,
                        const Recovery& recovery, CodePage codePage) {
  MaskEvidence evidence{
      keys.KeyBytes, recovery.Pinned, recovery.Mask, codePage, {}};
  std::array<int32_t, 32> kept{};
  for (const CommentSpan& span : recovery.Comments) {
    const int32_t length = std::min(span.Length, kEvidenceBytes);
    bool useful = false;
    for (int32_t i = 0; i < std::min(length, 32); ++i) {
      const auto j = static_cast<size_t>((span.Offset + i) & 31);
      if (recovery.Pinned[j].Count() > 1 && kept[j] < kEvidenceBytes) {
        useful = true;
        kept[j] += length;
      }
    }
    if (!useful)
      continue;
    const auto bytes = body.subspan(static_cast<size_t>(span.Offset),
                                    static_cast<size_t>(length));
    evidence.Comments.push_back(
        {span.Offset, Text(bytes.begin(), bytes.end())});
  }
  return evidence;
}

// The standard mask fits a file cut short, when every record up to the cut
// is a legal move and there are enough of them: another text read with the
// standard mask makes one such move in about 200.
constexpr int32_t kCutShortMoves = 3;

bool StandardFits(const FitReport& report) {
  return report.Fits() || (report.Legal && report.CutShort &&
                           report.Records - 1 >= kCutShortMoves);
}

}  // namespace

BodyMaskChoice ChooseBodyMask(std::span<const uint8_t> body,
                              const XqfKeys& keys,
                              const std::array<uint8_t, 32>& points,
                              CodePage codePage, const MaskPool* pool) {
  BodyMaskChoice choice;
  choice.Mask = keys.BodyMask;
  if (body.empty() ||
      StandardFits(CheckFit(body, keys.BodyMask, keys, points, kFitRecords))) {
    return choice;
  }
  choice.Reading = MaskReading::Unrecovered;
  // Offsets within the body are 32-bit; a body past that is not searched.
  if (body.size() > size_t{INT32_MAX} - 8)
    return choice;
  MaskReading reading = MaskReading::Recovered;
  PoolDependence dependence;
  if (pool != nullptr)
    dependence.Generation = pool->Generation();
  std::optional<Recovery> recovery =
      LearnMask(SearchView(body, keys), keys, points, codePage, pool, reading,
                dependence.Searched);
  if (recovery && recovery->Mask != keys.BodyMask) {
    choice.CommentsGuessed = FillFromPool(*recovery, keys, pool, dependence);
    choice.Mask = recovery->Mask;
    choice.Reading = reading;
    choice.MovesChosen = recovery->MovesChosen;
    // A damaged body may teach wrong: it teaches the pool nothing.
    if (!recovery->Damaged)
      choice.Evidence = EvidenceOf(body, keys, *recovery, codePage);
  }
  if (pool != nullptr)
    choice.Dependence = dependence;
  return choice;
}

bool PoolReadsOtherwise(const PoolDependence& dependence,
                        const MaskPool& pool) {
  if (dependence.Searched && pool.Generation() != dependence.Generation)
    return true;
  const auto& open = dependence.Open;
  if (std::find(open.begin(), open.end(), true) == open.end())
    return false;
  const std::array<int16_t, 32> taught =
      TaughtBytes(dependence.Pinned, dependence.KeyBytes, &pool);
  for (size_t j = 0; j < 32; ++j) {
    if (open[j] && taught[j] != dependence.Taught[j])
      return true;
  }
  return false;
}

}  // namespace pelorin
