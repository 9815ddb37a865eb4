#include "xqf/fit_check.h"

#include <algorithm>

#include "rules/board.h"
#include "xqf/mask_search.h"
#include "xqf/record.h"

namespace pelorin {
namespace {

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
           std::vector<CommentSpan>* comments, const CandidateSets* alike)
      : FBody(body),
        FSize(static_cast<int64_t>(body.size())),
        FMask(mask),
        FKeys{keys.FromKey, keys.ToKey, keys.CommentKey},
        FBoard(points),
        FComments(comments),
        FAlike(alike) {}

  FitReport Run(int32_t recordLimit);

 private:
  bool Stops(FitReport& report, int32_t recordLimit) const;
  // A record and whether its flags announce a length field.
  struct FitRecord {
    Record R;
    bool HasLength;
  };

  FitRecord ReadRecord() const;
  bool ReadsAlike(const FitRecord& f, bool root) const;
  bool LengthReadsAlike() const;
  void Unmask(uint8_t* out, int32_t from, int32_t to) const;
  void PlaceNode();
  bool TakeLength(const FitRecord& f);
  bool Play(Move move);

  const std::span<const uint8_t> FBody;
  const int64_t FSize;
  const BodyMask& FMask;
  const RecordKeys FKeys;
  Board FBoard;
  std::vector<CommentSpan>* const FComments;
  const CandidateSets* const FAlike;
  SmallStack<LineMove> FLine;    // the moves of the current line, by ply
  SmallStack<int32_t> FPending;  // plies of announced alternatives
  int64_t FPosition = 0;
  int32_t FPly = -1;
  bool FLastHasNext = true;
  int FFirst = -1;  // the side that moved first, once known
  bool FCutShort = false;
};

FitReport FitCheck::Run(int32_t recordLimit) {
  FitReport report;
  report.Clean = true;
  report.Legal = true;
  while (!Stops(report, recordLimit)) {
    PlaceNode();
    const FitRecord f = ReadRecord();
    const Record& r = f.R;
    if (FAlike != nullptr && !ReadsAlike(f, report.Records == 0)) {
      report.Alike = false;
      break;
    }
    // An alternative to the root has no position.
    if ((report.Records == 0 && r.HasSibling) || !TakeLength(f)) {
      report.Clean = false;
      report.CutShort = FCutShort;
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

// Whether reading stops before the next record: the tree closed (clean only
// at the end of the body), the limit reached, or the body ending first.
bool FitCheck::Stops(FitReport& report, int32_t recordLimit) const {
  if (!FLastHasNext && FPending.empty()) {
    report.Clean = FPosition == FSize;
    return true;
  }
  if (report.Records == recordLimit)
    return true;
  if (FSize - FPosition < kRecordSize<Layout::Keyed>) {
    report.Clean = false;  // cut short, or the tree still open at the end
    report.CutShort = true;
    return true;
  }
  return false;
}

// The record at the read position, unmasked: its first four bytes, and the
// length field when the flags announce one and it is there.
FitCheck::FitRecord FitCheck::ReadRecord() const {
  std::array<uint8_t, kRecordWithLengthSize> bytes{};
  const auto available = static_cast<int32_t>(
      std::min<int64_t>(FSize - FPosition, kRecordWithLengthSize));
  Unmask(bytes.data(), 0, kRecordSize<Layout::Keyed>);
  const bool hasLength = (bytes[kFlagsAt] & kHasLength) != 0;
  if (hasLength && available == kRecordWithLengthSize)
    Unmask(bytes.data(), kLengthAt, kRecordWithLengthSize);
  return {DecodeRecord<Layout::Keyed>(bytes.data(), available, FKeys),
          hasLength};
}

// Whether the record at the read position reads alike under every mask of
// FAlike: its squares (but the root's, which play no move) pinned, its flag
// class the same, and its length field the same or outside the file.
bool FitCheck::ReadsAlike(const FitRecord& f, bool root) const {
  const auto set = [this](int32_t i) -> const Candidates& {
    return (*FAlike)[static_cast<size_t>((FPosition + i) & 31)];
  };
  if (!root &&
      (set(kSourceAt).Count() != 1 || set(kDestinationAt).Count() != 1)) {
    return false;
  }
  const uint8_t flags = FBody[static_cast<size_t>(FPosition + kFlagsAt)];
  const auto flagClass = [flags](uint8_t m) {
    return static_cast<uint8_t>(flags - m) & 0xE0;
  };
  const int classOf = flagClass(set(kFlagsAt).First());
  bool sameClass = true;
  set(kFlagsAt).ForEach(
      [&](uint8_t m) { sameClass = sameClass && flagClass(m) == classOf; });
  if (!sameClass)
    return false;
  if (!f.HasLength || FSize - FPosition < kRecordWithLengthSize)
    return true;
  return LengthReadsAlike();
}

// Whether the length field at the read position gives one length under
// every mask of FAlike, or a comment outside the file under every one.
bool FitCheck::LengthReadsAlike() const {
  const int64_t field = FPosition + kLengthAt;
  const auto set = [&](int32_t k) -> const Candidates& {
    return (*FAlike)[static_cast<size_t>((field + k) & 31)];
  };
  const auto stored = [&](int32_t k) {
    return FBody[static_cast<size_t>(field + k)];
  };
  if (set(0).Count() == 1 && set(1).Count() == 1 && set(2).Count() == 1 &&
      set(3).Count() == 1) {
    return true;
  }
  const int64_t left = FSize - field - 4;
  // The upper two bytes read 0 under a mask value equal to the stored byte.
  const bool upperZero = set(2).Has(stored(2)) && set(3).Has(stored(3));
  const bool upperSet = !upperZero || set(2).Count() > 1 || set(3).Count() > 1;
  // With an upper byte set, the length is at least 65536 less the key, or
  // negative.
  bool outside = !upperSet || int64_t{65536} - FKeys.Comment > left;
  if (upperZero) {
    set(1).ForEach([&](uint8_t high) {
      set(0).ForEach([&](uint8_t low) {
        const int64_t length = int64_t{static_cast<uint8_t>(stored(1) - high)}
                                   << 8 |
                               static_cast<uint8_t>(stored(0) - low);
        const int64_t comment = length - FKeys.Comment;
        outside = outside && (comment < 0 || comment > left);
      });
    });
  }
  return outside;
}

// Unmasks the bytes `from` to `to` of the record at the read position into
// `out`.
void FitCheck::Unmask(uint8_t* out, int32_t from, int32_t to) const {
  for (int32_t i = from; i < to; ++i) {
    const int64_t p = FPosition + i;
    out[i] = static_cast<uint8_t>(FBody[static_cast<size_t>(p)] -
                                  FMask[static_cast<size_t>(p & 31)]);
  }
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
bool FitCheck::TakeLength(const FitRecord& f) {
  if (!f.HasLength)
    return true;
  const Record& r = f.R;
  const int64_t text = FPosition + kRecordWithLengthSize;
  if (FSize < text || r.CommentLength < 0 || r.CommentLength > FSize - text) {
    // A length field or a comment that the end of the file cuts.
    FCutShort = FSize < text || r.CommentLength >= 0;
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
                   int32_t recordLimit, std::vector<CommentSpan>* comments,
                   const CandidateSets* alike) {
  return FitCheck(body, mask, keys, points, comments, alike).Run(recordLimit);
}

bool MovesSettleByte(std::span<const uint8_t> body, const BodyMask& mask,
                     const XqfKeys& keys, const std::array<uint8_t, 32>& points,
                     size_t j, const Candidates& values, int32_t limit) {
  bool settled = true;
  values.ForEach([&](uint8_t value) {
    if (!settled || value == mask[j])
      return;
    BodyMask other = mask;
    other[j] = value;
    const FitReport fit = CheckFit(body, other, keys, points, limit);
    settled = !fit.Legal || fit.Records < limit;
  });
  return settled;
}

}  // namespace pelorin
