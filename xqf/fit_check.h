// The fit check: the records of a masked body read with one mask, as far as
// they decode whole and play pseudo-legal moves (xqf/record.h). It decides
// whether the standard mask fits a file (xqf/body_mask.h).
#ifndef PELORIN_XQF_FIT_CHECK_H_
#define PELORIN_XQF_FIT_CHECK_H_

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "xqf/keys.h"
#include "xqf/mask_search.h"

namespace pelorin {

using BodyMask = std::array<uint8_t, 32>;

// The records of a body read with one mask, as far as they were checked.
struct FitReport {
  // The records checked decode whole: every record complete, every length
  // field within the file, no alternative to the root; when reading ends
  // within the limit, the tree closes exactly at the end of the file.
  bool Clean = false;
  // Every move checked is pseudo-legal in its position: the side that moves
  // first either, then the sides in turn, a variation from its parent's
  // position.
  bool Legal = false;
  int32_t Records = 0;  // records checked, the root included
  // Reading ran into the end of the file inside a record, a comment or an
  // open tree: the file may be cut short.
  bool CutShort = false;
  // With sets given: every record checked, the one where checking stopped
  // included, reads alike under every mask the sets allow (the same
  // squares, flag class and comment length, or a length outside the file).
  bool Alike = true;
  bool Fits() const { return Clean && Legal; }
};

// A comment of the body: its bytes' offset from the body's start and its
// length.
struct CommentSpan {
  int32_t Offset = 0;
  int32_t Length = 0;
};

// Reads the records of the masked `body` with `mask` and the record keys of
// `keys`, from the position of the 32 pieces at `points` (in the piece order
// of rules/board.h), checking at most `recordLimit` records. Adds the
// comments it passes to `comments` when that is given, and checks that the
// records read alike under every mask in `alike` when that is given (`mask`
// one of them).
FitReport CheckFit(std::span<const uint8_t> body, const BodyMask& mask,
                   const XqfKeys& keys, const std::array<uint8_t, 32>& points,
                   int32_t recordLimit,
                   std::vector<CommentSpan>* comments = nullptr,
                   const CandidateSets* alike = nullptr);

// Whether the records of `body` settle the value that `mask` gives its byte
// `j` (0..31): under each other value of `values`, the records read whole as
// legal moves (as CheckFit reads them) stop before `limit` records, at an
// illegal move, a length outside the body or the tree's end.
bool MovesSettleByte(std::span<const uint8_t> body, const BodyMask& mask,
                     const XqfKeys& keys, const std::array<uint8_t, 32>& points,
                     size_t j, const Candidates& values, int32_t limit);

// The standard mask fits a body when its first kFitRecords records fit.
inline constexpr int32_t kFitRecords = 64;

}  // namespace pelorin

#endif  // PELORIN_XQF_FIT_CHECK_H_
