/*
 * Turns the two argument words into a code page and a source path. The code word is matched after
 * ASCII upper-casing. The path is stripped of blanks and control bytes at both ends, then expanded
 * by the platform and checked against its length limit.
 */
#include "app/command_line.h"

#include <string>

#include "platform/exceptions.h"
#include "platform/platform.h"

namespace pelorin {

Text UpperCaseAscii(std::string_view word) {
  Text upper(word);
  for (char& c : upper) {
    // Subtracting 0x20 maps 'a'..'z' onto 'A'..'Z'. Bytes above 0x7F, such as double-byte lead
    // bytes, are left as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return upper;
}

std::optional<CodePage> CodePageOfWord(std::string_view word) {
  const Text upper = UpperCaseAscii(word);
  if (upper == "GBK") return 936;
  if (upper == "BIG5") return 950;
  return std::nullopt;
}

Text TrimPathArgument(std::string_view path) {
  size_t first = 0;
  size_t last = path.size();
  while (first < last && ByteAt(path, first) <= 0x20) ++first;
  while (last > first && ByteAt(path, last - 1) <= 0x20) --last;
  return Text(path.substr(first, last - first));
}

std::optional<Text> ExpandSourcePath(std::string_view trimmed) {
  std::optional<Text> full = platform::FullPath(trimmed);
  const size_t limit = platform::MaxFullPathLength();
  // A path the system cannot expand comes back empty and skips the length check.
  if (full && full->size() > limit) {
    throw EPathTooLong("Source path too long: " + std::to_string(full->size()) +
                       " bytes; the limit is " + std::to_string(limit) +
                       " bytes");
  }
  return full;
}

}  // namespace pelorin
