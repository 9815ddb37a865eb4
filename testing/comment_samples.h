// Test support: sentences of Chinese prose held out of the comment model, for
// comments in test games and for measuring the model.
#ifndef PELORIN_TESTING_COMMENT_SAMPLES_H_
#define PELORIN_TESTING_COMMENT_SAMPLES_H_

#include <span>
#include <string_view>

#include "text/text.h"

namespace pelorin::testing {

// About 300 sentences of 2 to 60 bytes, in GBK for `codePage` 936 and in Big5
// for 950 (converted from the same held-out text); empty for any other. Their
// source and licence are named in testing/comment_samples.inc.
std::span<const std::string_view> SampleSentences(CodePage codePage);

}  // namespace pelorin::testing

#endif  // PELORIN_TESTING_COMMENT_SAMPLES_H_
