// The mask a body of version 1.3 or later is read with: the standard mask
// wherever it fits the file, else one learned from the file's own records
// when they pin it down.
//
// Mask byte j (0..31) is subtracted from every body byte at an offset from
// 1024 that is j modulo 32. A mask made from a 32-byte ASCII text T is
// KeyBytes[j % 4] AND T[j], so byte j is one of the submasks of
// KeyBytes[j % 4] AND 0x7F. The records of the body (xqf/record.h) then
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
#include "xqf/fit_check.h"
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

// A comment of a file whose mask was learned, masked as the file holds it:
// byte i is read with mask byte (Offset + i) % 32. At most 256 bytes.
struct EvidenceComment {
  int32_t Offset = 0;
  Text Bytes;
};

// What a file whose mask was learned tells of its maker's mask text: the
// file's KeyBytes and, for each mask byte, the values its moves leave; and
// the comments that read a mask byte its moves leave open, so that the
// files given together may settle that byte by what their comments say.
struct MaskEvidence {
  std::array<uint8_t, 4> KeyBytes{};
  CandidateSets Pinned;
  BodyMask Mask{};  // as read; where Pinned holds one value, that value
  CodePage Code = 936;
  std::vector<EvidenceComment> Comments;
};

class MaskPool;

// What a reading took from the pool: enough to tell later, without the
// file, whether the pool as it has grown would read the file otherwise.
struct PoolDependence {
  // The pool's texts were searched for the mask, the file's own records not
  // pinning it: any text that changes may change the reading.
  bool Searched = false;
  uint64_t Generation = 0;  // the pool's before that search
  // The mask bytes that comments read and the moves leave open (Open), and
  // for each what the pool's texts that agree with the moves gave: the
  // value, or -1 when none pins it or two pin it apart.
  std::array<uint8_t, 4> KeyBytes{};
  CandidateSets Pinned;
  std::array<bool, 32> Open{};
  std::array<int16_t, 32> Taught{};
};

struct BodyMaskChoice {
  BodyMask Mask{};
  MaskReading Reading = MaskReading::Standard;
  // With Recovered or Learned: what the moves pinned, for the pool, and
  // whether some mask byte that comments read was left to the text model.
  std::optional<MaskEvidence> Evidence;
  bool CommentsGuessed = false;
  // With Recovered or Learned: whether the comments chose between readings
  // that differ in a move.
  bool MovesChosen = false;
  // With a pool: what the reading took from it.
  std::optional<PoolDependence> Dependence;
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

// Whether `pool` as it is now may read a file otherwise than the reading
// that `dependence` was taken from; false only when it would read it
// exactly as then. Cheap: the file is not read again.
bool PoolReadsOtherwise(const PoolDependence& dependence, const MaskPool& pool);

}  // namespace pelorin

#endif  // PELORIN_XQF_BODY_MASK_H_
