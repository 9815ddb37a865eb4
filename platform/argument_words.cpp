/*
 * Splits a command line in one pass, toggling a quote flag at each double quote; the quotes
 * themselves are never copied into a word.
 */
#include "platform/argument_words.h"

namespace pelorin {

std::vector<Text> SplitCommandLine(std::string_view line,
                                   const ByteSet& leadBytes) {
  std::vector<Text> words;
  Text word;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const uint8_t b = ByteAt(line, i);
    // A lead byte at the very end has no pair and is copied as a plain byte.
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

}  // namespace pelorin
