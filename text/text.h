// Byte strings as the converter carries them: any byte, 0x00 included, with
// 1-based positions, plus trimming and the double-byte-safe search/replace.
#ifndef PELORIN_TEXT_TEXT_H_
#define PELORIN_TEXT_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace pelorin {

// A Text is a byte string; size() is its length and 0x00 is an ordinary byte.
using Text = std::string;

// A Windows code page id; the command line yields 936 or 950.
using CodePage = int32_t;

// The byte at 0-based index `i`, taken unsigned.
inline uint8_t ByteAt(std::string_view text, size_t i) {
  return static_cast<uint8_t>(text[i]);
}

// Removes every trailing byte of value 0x00..0x20; bytes above stay.
void TrimRight(Text& text);

// The 1-based position of the first hit of `pattern` that lies wholly within
// positions `start`..`limit` of `text` and does not begin on a Trail byte;
// 0 when there is none or the arguments are out of range.
int32_t FindText(std::string_view pattern, std::string_view text, int32_t start,
                 int32_t limit, CodePage codePage);

// Overwrites every hit of `oldPattern` (found as FindText finds it, each search
// resuming behind the previous replacement) with `newText`. Does nothing
// unless both have the same, non-zero length.
void ReplaceAll(Text& text, std::string_view oldPattern,
                std::string_view newText, CodePage codePage);
// The same on the `size` bytes at `text`, in place: for text that lives in a
// larger buffer, such as a pool of comments.
void ReplaceAll(char* text, size_t size, std::string_view oldPattern,
                std::string_view newText, CodePage codePage);

}  // namespace pelorin

#endif  // PELORIN_TEXT_TEXT_H_
