#include "text/comment_model.h"

namespace pelorin {

// Placeholder: rewards well-formed double-byte characters.
int32_t CommentScore(std::string_view text, CodePage codePage) {
  (void)codePage;
  int32_t score = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t b = ByteAt(text, i);
    if (b >= 0xB0 && b <= 0xF7 && i + 1 < text.size() &&
        ByteAt(text, i + 1) >= 0xA1 && ByteAt(text, i + 1) != 0xFF) {
      score += 4;
      ++i;
    } else if (b >= 0x20 && b < 0x7F) {
      score += 1;
    } else if (b == 0x0D || b == 0x0A) {
    } else {
      score -= 20;
    }
  }
  return score;
}

}  // namespace pelorin
