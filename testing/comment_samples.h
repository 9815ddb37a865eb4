// Test support: comments of the kind players write, in GBK and Big5, for
// test games and for measuring the comment model.
#ifndef PELORIN_TESTING_COMMENT_SAMPLES_H_
#define PELORIN_TESTING_COMMENT_SAMPLES_H_

#include <span>
#include <string_view>

#include "text/text.h"

namespace pelorin::testing {

// Fifty sentences, in GBK for `codePage` 936 and in Big5 for 950 (the same
// sentences); empty for any other.
std::span<const std::string_view> SampleSentences(CodePage codePage);

}  // namespace pelorin::testing

#endif  // PELORIN_TESTING_COMMENT_SAMPLES_H_
