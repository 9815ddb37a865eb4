/*
 * Derives an XQF file's keys from its header and strips the body mask. The position, from and to
 * keys chain by products modulo 256, so each depends on the one before. The comment key comes from
 * header bytes 12 and 13. The 32-byte mask is the key bytes ANDed with the built-in text, and
 * UnmaskBody subtracts it cyclically from offset 1024 on.
 */
#include "xqf/keys.h"

namespace pelorin {
namespace {

// 54·b² + 221, every step modulo 256.
uint8_t SquareStep(uint8_t b) {
  uint8_t t = static_cast<uint8_t>(54 * b);
  t = static_cast<uint8_t>(t * b);
  return static_cast<uint8_t>(t + 221);
}

}  // namespace

XqfKeys DeriveXqfKeys(const uint8_t* header, uint8_t version) {
  XqfKeys keys;
  // Version 1.0 files carry no keys, so all of them stay zero.
  if (version <= 10) return keys;
  const uint8_t* base = header + 12;
  keys.PositionKey = static_cast<uint8_t>(SquareStep(base[1]) * base[1]);
  // A zero PositionKey zeroes FromKey and, through it, ToKey.
  keys.FromKey = static_cast<uint8_t>(SquareStep(base[2]) * keys.PositionKey);
  keys.ToKey = static_cast<uint8_t>(SquareStep(base[3]) * keys.FromKey);
  const uint32_t commentBase = uint32_t{base[0]} << 8 | base[1];
  // For bytes 0x12 and 0x9C, the base is 4764, and 4764 % 32000 + 767 gives 5531.
  keys.CommentKey = static_cast<uint16_t>(commentBase % 32000 + 767);
  for (size_t i = 0; i < 4; ++i) {
    keys.KeyBytes[i] = static_cast<uint8_t>((base[i] & header[3]) | header[8 + i]);
  }
  for (size_t j = 0; j < 32; ++j) {
    keys.BodyMask[j] =
        static_cast<uint8_t>(keys.KeyBytes[j % 4] & ByteAt(kKeyText, j));
  }
  return keys;
}

void UnmaskBody(TMemoryStream& file, uint8_t version, const XqfKeys& keys) {
  // Files below version 1.3, and files with no body bytes, are left unchanged.
  if (version < 13 || file.Size() <= kBodyOffset) return;
  uint8_t* body = file.Data() + kBodyOffset;
  const auto length = static_cast<size_t>(file.Size() - kBodyOffset);
  // Whole 32-byte blocks with a local copy of the mask, which the compiler
  // can keep in registers, then the tail.
  const std::array<uint8_t, 32> mask = keys.BodyMask;
  size_t i = 0;
  for (; i + 32 <= length; i += 32) {
    for (size_t k = 0; k < 32; ++k) {
      body[i + k] = static_cast<uint8_t>(body[i + k] - mask[k]);
    }
  }
  // Here i is a multiple of 32, so the tail's mask index k starts again at 0.
  for (size_t k = 0; i < length; ++i, ++k) {
    body[i] = static_cast<uint8_t>(body[i] - mask[k]);
  }
}

}  // namespace pelorin
