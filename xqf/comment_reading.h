// The mask bytes that a body's moves leave open, chosen by how its comments
// read under the text model (text/comment_model.h). Used by
// xqf/body_mask.cpp.
#ifndef PELORIN_XQF_COMMENT_READING_H_
#define PELORIN_XQF_COMMENT_READING_H_

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "text/code_page.h"
#include "xqf/fit_check.h"
#include "xqf/keys.h"
#include "xqf/mask_search.h"

namespace pelorin {

// A mask for one reading, the comment bytes it leaves open chosen by the
// text model.
struct CommentReading {
  const CandidateSets* Sets = nullptr;  // of the reading
  BodyMask Mask{};
  std::vector<CommentSpan> Comments;
};

// Reads the masked `body` from the position of the pieces at `points` with
// the values `sets` leaves (each open byte set to the standard mask's value
// where it may be, else its least value); then, for every open byte that
// comment bytes reach, takes the value under which those comments read best.
// Nothing when that reading does not fit.
std::optional<CommentReading> ReadComments(
    const MaskedBody& body, const XqfKeys& keys,
    const std::array<uint8_t, 32>& points, const CandidateSets& sets,
    CodePage codePage);

// Reads the masked `body` as ReadComments does, with `base`'s mask but for
// the bytes where `sets` differs from `base`'s sets: each of those keeps
// `base`'s value where `sets` allows it (else as ReadComments starts), and
// those that comment bytes reach take the value under which those comments
// read best beside `base`'s other bytes. For the many readings that differ
// from one in a few bytes. Nothing when the reading does not fit, or its
// comments lie elsewhere than `base`'s.
std::optional<CommentReading> ReadCommentsBeside(
    const MaskedBody& body, const XqfKeys& keys,
    const std::array<uint8_t, 32>& points, const CandidateSets& sets,
    const CommentReading& base, CodePage codePage);

// Reads a damaged or cut masked `body` as ReadComments does, with the
// comments that the move reader (xqf/move_tree.h) finds under the starting
// mask: past illegal moves and damaged length fields, up to the end.
CommentReading ReadDamagedComments(const MaskedBody& body, const XqfKeys& keys,
                                   const CandidateSets& sets,
                                   CodePage codePage);

// Reads a damaged or cut masked `body` as ReadDamagedComments does, with
// `base`'s mask but for the bytes where `sets` differs from `base`'s sets,
// chosen as ReadCommentsBeside chooses them; the comments are those the
// move reader finds under that mask.
CommentReading ReadDamagedCommentsBeside(const MaskedBody& body,
                                         const XqfKeys& keys,
                                         const CandidateSets& sets,
                                         const CommentReading& base,
                                         CodePage codePage);

// Chooses again the mask bytes that `bytes` marks (bit j for byte j) and
// comment bytes reach, as ReadComments chooses them, beside `r`'s other
// bytes; only values of `*r.Sets` are tried. False, `r` unchanged, when
// that would score more than `budget` comment bytes; else takes what it
// scores from `budget`.
bool ChooseAgain(const MaskedBody& body, uint32_t bytes, CodePage codePage,
                 int64_t& budget, CommentReading& r);

// Chooses again the open bytes of `r.Mask` that comment bytes read, two
// neighbours together, weighing besides the text model the file's own
// repeats: a string that the comments hold at two offsets that differ modulo
// 32 reads the same under the right values of both offsets' mask bytes.
// Only values of `*r.Sets` are tried, so the moves read as before; rounds
// until no byte changes (at most a few), in bounded work.
void ChooseWithRepeats(const MaskedBody& body, CommentReading& r,
                       CodePage codePage);

}  // namespace pelorin

#endif  // PELORIN_XQF_COMMENT_READING_H_
