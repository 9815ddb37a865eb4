/*
 * Picks one of the two sentence tables included from comment_samples.inc by code page, and returns
 * an empty span for any other.
 */
#include "testing/comment_samples.h"

namespace pelorin::testing {
namespace {

using namespace std::string_view_literals;

#include "testing/comment_samples.inc"

}  // namespace

std::span<const std::string_view> SampleSentences(CodePage codePage) {
  if (codePage == 936) return kGbkSamples;
  if (codePage == 950) return kBig5Samples;
  return {};
}

}  // namespace pelorin::testing
