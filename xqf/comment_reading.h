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
  int64_t Score = 0;  // of the comments' bytes that the model weighs
};

// Reads the masked `body` from the position of the pieces at `points` with
// the values `sets` leaves (each open byte set to the standard mask's value
// where it may be, else its least value); then, for every open byte that
// comment bytes reach, takes the value under which those comments read best.
// Nothing when that reading does not fit; unless not `whole`, for a damaged
// or cut body, whose comments are read as far as its records fit.
std::optional<CommentReading> ReadComments(
    const MaskedBody& body, const XqfKeys& keys,
    const std::array<uint8_t, 32>& points, const CandidateSets& sets,
    CodePage codePage, bool whole = true);

}  // namespace pelorin

#endif  // PELORIN_XQF_COMMENT_READING_H_
