// A small model of Chinese game-comment text in GBK and Big5: how plausible a
// run of bytes is as a comment, for choosing between candidate byte values.
#ifndef PELORIN_TEXT_COMMENT_MODEL_H_
#define PELORIN_TEXT_COMMENT_MODEL_H_

#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace pelorin {

// Scores are log-probabilities in 1/16 bit.
inline constexpr int32_t kCommentScorePerBit = 16;

// How plausible `text` is as a game comment in `codePage` (936 GBK or 950
// Big5; any other is scored as 936): the sum over its characters of their
// log-probability under the model, in 1/16 bit, clamped to the int32_t
// range. Higher is more plausible; the same bytes give the same score on
// every platform.
int32_t CommentScore(std::string_view text, CodePage codePage);

}  // namespace pelorin

#endif  // PELORIN_TEXT_COMMENT_MODEL_H_
