// Test support: two DhtmlXQ documents compared tag by tag, for the mask
// reports: whether a tag that is no comment differs, and how many comment
// bytes do.
#ifndef PELORIN_TESTING_DOCUMENT_DIFF_H_
#define PELORIN_TESTING_DOCUMENT_DIFF_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "text/text.h"

namespace pelorin::testing {

// The tags of a document in order: each name and its value.
std::vector<std::pair<std::string, std::string>> DocumentTags(
    const Text& document);

struct DocumentDifference {
  bool Moves = false;        // a tag that is no comment differs, or is missing
  int64_t CommentBytes = 0;  // comment bytes that differ (all of a comment
                             // of another length)
  int64_t CommentTotal = 0;  // comment bytes of `truth`
};

// How `read` differs from `truth`.
DocumentDifference CompareDocuments(const Text& read, const Text& truth);

}  // namespace pelorin::testing

#endif  // PELORIN_TESTING_DOCUMENT_DIFF_H_
