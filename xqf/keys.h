// The keys of an XQF file, derived from its own header, and the removal of
// the body mask.
//
// Header bytes used (offsets from the start of the file):
//   3      mask byte, ANDed with bytes 12..15 to form KeyBytes
//   8..11  OR bytes: byte 8 + i is ORed into KeyBytes[i]
//   12     KeyBytes[0]; high byte of the comment-key base
//   13     PositionKey source; KeyBytes[1]; low byte of the comment-key base
//   14     FromKey source; KeyBytes[2]
//   15     ToKey source; KeyBytes[3]
#ifndef PELORIN_XQF_KEYS_H_
#define PELORIN_XQF_KEYS_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/memory_stream.h"

namespace pelorin {

// The built-in text from which the body mask is made; exactly 32 bytes.
inline constexpr std::string_view kKeyText = "[Yellow kite over seven fields.]";
static_assert(kKeyText.size() == 32);

// The body of an XQF file starts here.
inline constexpr int32_t kBodyOffset = 1024;

struct XqfKeys {
  uint8_t PositionKey = 0;
  uint8_t FromKey = 0;
  uint8_t ToKey = 0;
  uint16_t CommentKey = 0;  // 767..32766 when derived
  std::array<uint8_t, 4> KeyBytes{};
  std::array<uint8_t, 32> BodyMask{};
};

// The keys of a file with version byte `version` (10..18) and header bytes
// `header` (at least 16). All zero for version 1.0.
XqfKeys DeriveXqfKeys(const uint8_t* header, uint8_t version);

// Subtracts the body mask cyclically from every byte at offset 1024 and on,
// in place. Only versions 1.3 and later are masked.
void UnmaskBody(TMemoryStream& file, uint8_t version, const XqfKeys& keys);

}  // namespace pelorin

#endif  // PELORIN_XQF_KEYS_H_
