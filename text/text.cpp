#include "text/text.h"

#include <cstring>

#include "text/code_page.h"

namespace pelorin {

void TrimRight(Text& text) {
  size_t length = text.size();
  while (length > 0 && ByteAt(text, length - 1) <= 0x20) --length;
  if (length < text.size()) text.resize(length);
}

int32_t FindText(std::string_view pattern, std::string_view text, int32_t start,
                 int32_t limit, CodePage codePage) {
  // Sizes are compared as 64-bit values so that no sum can overflow.
  const int64_t lp = static_cast<int64_t>(pattern.size());
  const int64_t lt = static_cast<int64_t>(text.size());
  if (lp == 0 || lt == 0 || start < 1 || lt < limit) return 0;
  const int64_t last = int64_t{limit} - lp + 1;
  if (start > last) return 0;
  const std::string_view rest = pattern.substr(1);
  for (int64_t i = start; i <= last; ++i) {
    // Skip straight to the next candidate for the first byte.
    const void* hit = std::memchr(text.data() + (i - 1), pattern[0],
                                  static_cast<size_t>(last - i + 1));
    if (hit == nullptr) return 0;
    i = static_cast<const char*>(hit) - text.data() + 1;
    const size_t index = static_cast<size_t>(i - 1);
    const auto position = static_cast<int32_t>(i);
    if (ByteKindAt(text, position, codePage) == ByteKind::Trail) continue;
    if (text.substr(index + 1, rest.size()) == rest) return position;
  }
  return 0;
}

void ReplaceAll(Text& text, std::string_view oldPattern,
                std::string_view newText, CodePage codePage) {
  ReplaceAll(text.data(), text.size(), oldPattern, newText, codePage);
}

void ReplaceAll(char* text, size_t size, std::string_view oldPattern,
                std::string_view newText, CodePage codePage) {
  const size_t n = oldPattern.size();
  if (size == 0 || n == 0 || n > size || newText.size() != n) return;
  // A text longer than 2^31 - 1 bytes cannot come from a file this converter
  // loads; FindText's positions are 32-bit.
  if (size > INT32_MAX) return;
  const std::string_view view(text, size);
  const auto length = static_cast<int32_t>(size);
  const auto step = static_cast<int32_t>(n);
  int32_t p = FindText(oldPattern, view, 1, length, codePage);
  while (p > 0) {
    std::memcpy(text + (p - 1), newText.data(), n);
    if (p > length - step) break;  // the next start would pass the end
    p = FindText(oldPattern, view, p + step, length, codePage);
  }
}

}  // namespace pelorin
