/*
 * Splits DhtmlXQ documents into their tags and compares two of them tag by tag. A difference in
 * any tag that is not a comment sets Moves, while differing comment bytes are counted.
 */
#include "testing/document_diff.h"

namespace pelorin::testing {

std::vector<std::pair<std::string, std::string>> DocumentTags(
    const Text& document) {
  std::vector<std::pair<std::string, std::string>> tags;
  size_t at = 0;
  while ((at = document.find("[DhtmlXQ_", at)) != Text::npos) {
    const size_t nameEnd = document.find(']', at);
    if (nameEnd == Text::npos)
      break;
    // 9 is the length of "[DhtmlXQ_", so the name runs from there to the first ']'.
    const std::string name = document.substr(at + 9, nameEnd - at - 9);
    const std::string close = "[/DhtmlXQ_" + name + "]";
    const size_t valueEnd = document.find(close, nameEnd);
    // An opening tag without its closing tag ends the scan, and any tags after it are dropped.
    if (valueEnd == Text::npos)
      break;
    tags.emplace_back(name,
                      document.substr(nameEnd + 1, valueEnd - nameEnd - 1));
    at = valueEnd + close.size();
  }
  return tags;
}

DocumentDifference CompareDocuments(const Text& read, const Text& truth) {
  DocumentDifference d;
  const auto x = DocumentTags(read);
  const auto y = DocumentTags(truth);
  // Tag lists of different lengths, or two documents without tags whose text differs, count as a
  // moves difference.
  if (x.size() != y.size() || (x.empty() && read != truth)) {
    d.Moves = true;
    return d;
  }
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i].first != y[i].first) {
      d.Moves = true;
    } else if (y[i].first.rfind("comment", 0) == 0) {
      const std::string& a = x[i].second;
      const std::string& b = y[i].second;
      d.CommentTotal += static_cast<int64_t>(b.size());
      if (a.size() != b.size()) {
        d.CommentBytes += static_cast<int64_t>(b.size());
      } else {
        for (size_t k = 0; k < a.size(); ++k)
          d.CommentBytes += a[k] != b[k];
      }
    } else if (x[i].second != y[i].second) {
      d.Moves = true;
    }
  }
  return d;
}

}  // namespace pelorin::testing
