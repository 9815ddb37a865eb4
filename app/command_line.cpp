#include "app/command_line.h"

#include <string>

#include "app/exceptions.h"
#include "app/platform.h"

namespace pelorin {

std::vector<Text> SplitCommandLine(std::string_view line,
                                   const ByteSet& leadBytes) {
  std::vector<Text> words;
  Text word;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const uint8_t b = ByteAt(line, i);
    if (leadBytes.Has(b) && i + 1 < line.size()) {
      word += line.substr(i, 2);
      ++i;
    } else if (b == '"') {
      quoted = !quoted;
    } else if (!quoted && b >= 0x01 && b <= 0x20) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += line[i];
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

Text UpperCaseAscii(std::string_view word) {
  Text upper(word);
  for (char& c : upper) {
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
  if (full && full->size() > limit) {
    throw EPathTooLong("Source path too long: " + std::to_string(full->size()) +
                       " bytes; the limit is " + std::to_string(limit) +
                       " bytes");
  }
  return full;
}

}  // namespace pelorin
