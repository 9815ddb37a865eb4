// A model of Chinese comment text, for choosing between readings of a
// comment's bytes.
#ifndef PELORIN_TEXT_COMMENT_MODEL_H_
#define PELORIN_TEXT_COMMENT_MODEL_H_

#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace pelorin {

// How plausible `text` is as a game comment in `codePage` (936 GBK or 950
// Big5); higher is more plausible.
int32_t CommentScore(std::string_view text, CodePage codePage);

}  // namespace pelorin

#endif  // PELORIN_TEXT_COMMENT_MODEL_H_
