// The mask a body of version 1.3 or later is read with: the standard mask
// wherever it fits the file, else one learned from the file's own records
// when they pin it down.
//
// Mask byte j (0..31) is subtracted from every body byte at an offset from
// 1024 that is j modulo 32. A mask made from a 32-byte ASCII text T is
// KeyBytes[j % 4] AND T[j], so byte j is one of the submasks of
// KeyBytes[j % 4] AND 0x7F. The records of the body (xqf/move_tree.h) then
// say which submask it is: squares lie on the board, every move is a
// pseudo-legal move of the side to move, a length field's upper two bytes
// are zero, and the tree closes exactly at the end of the file.
#ifndef PELORIN_XQF_BODY_MASK_H_
#define PELORIN_XQF_BODY_MASK_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "text/text.h"
#include "xqf/keys.h"
#include "xqf/mask_search.h"

namespace pelorin {

// How the moves of a file were read.
enum class MaskReading : uint8_t {
  Standard = 0,     // with the standard mask (or a version without a mask)
  Recovered = 1,    // with a mask recovered from the file
  Unrecovered = 2,  // with the standard mask, which does not fit, and none
                    // other could be recovered
  Learned = 3,      // with a mask learned from the other files given with it
};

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
// comments it passes to `comments` when that is given.
FitReport CheckFit(std::span<const uint8_t> body, const BodyMask& mask,
                   const XqfKeys& keys, const std::array<uint8_t, 32>& points,
                   int32_t recordLimit,
                   std::vector<CommentSpan>* comments = nullptr);

// The standard mask fits a body when its first kFitRecords records fit.
inline constexpr int32_t kFitRecords = 64;

// What a file whose mask was learned tells of its maker's mask text: the
// file's KeyBytes and, for each mask byte, the values its moves leave.
struct MaskEvidence {
  std::array<uint8_t, 4> KeyBytes{};
  CandidateSets Pinned;
};

class MaskPool;

struct BodyMaskChoice {
  BodyMask Mask{};
  MaskReading Reading = MaskReading::Standard;
  // With Recovered or Learned: what the moves pinned, for the pool, and
  // whether some mask byte that comments read was left to the text model.
  std::optional<MaskEvidence> Evidence;
  bool CommentsGuessed = false;
};

// Chooses the mask of the masked `body` of a version 1.3+ file: the standard
// mask `keys.BodyMask` when it fits; else a mask that the records pin down,
// when exactly one reading of the whole body fits with enough moves to be
// sure; else, with a `pool` of what the files given with it taught, a mask
// that their makers' texts pin down; else the standard mask. Bounded work on
// any input.
BodyMaskChoice ChooseBodyMask(std::span<const uint8_t> body,
                              const XqfKeys& keys,
                              const std::array<uint8_t, 32>& points,
                              CodePage codePage,
                              const MaskPool* pool = nullptr);

}  // namespace pelorin

#endif  // PELORIN_XQF_BODY_MASK_H_
