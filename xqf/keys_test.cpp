/*
 * Checks key derivation against hand-worked values: the chained move keys, the comment key's
 * range, version 1.0's zero keys, and that unmasking touches only body bytes and only from version
 * 1.3.
 */
#include "xqf/keys.h"

#include <gtest/gtest.h>

#include "testing/xqf_builder.h"

namespace pelorin {
namespace {

// Header bytes 0..15 with the given key material.
std::array<uint8_t, 16> KeyHeader(uint8_t mask, std::array<uint8_t, 4> orBytes,
                                  std::array<uint8_t, 4> seeds) {
  std::array<uint8_t, 16> h{};
  h[3] = mask;
  for (size_t i = 0; i < 4; ++i) {
    h[8 + i] = orBytes[i];
    h[12 + i] = seeds[i];
  }
  return h;
}

TEST(DeriveXqfKeysTest, MatchesTheWorkedExample) {
  const auto h = KeyHeader(0x5A, {0x01, 0x80, 0x00, 0x24},
                           {0x12, 0x9C, 0x47, 0xE5});
  const XqfKeys keys = DeriveXqfKeys(h.data(), 18);
  // Byte 13 is 0x9C, or 156. 54·156 = 232 and 232·156 = 96, both modulo 256. Adding 221 gives 61,
  // and 61·156 = 0x2C modulo 256.
  EXPECT_EQ(keys.PositionKey, 0x2C);
  EXPECT_EQ(keys.FromKey, 0xC4);
  EXPECT_EQ(keys.ToKey, 0xCC);
  EXPECT_EQ(keys.CommentKey, 5531);
  // KeyBytes[0] is (0x12 & 0x5A) | 0x01, which is 0x13. KeyBytes[1] is (0x9C & 0x5A) | 0x80, which
  // is 0x98.
  EXPECT_EQ(keys.KeyBytes, (std::array<uint8_t, 4>{0x13, 0x98, 0x42, 0x64}));
  for (size_t j = 0; j < 32; ++j) {
    EXPECT_EQ(keys.BodyMask[j], keys.KeyBytes[j % 4] & kKeyText[j]) << j;
  }
  EXPECT_EQ(keys.BodyMask[0], 0x13 & '[');
}

TEST(DeriveXqfKeysTest, Version10HasNoKeys) {
  const auto h = KeyHeader(0xFF, {1, 2, 3, 4}, {0x12, 0x9C, 0x47, 0xE5});
  const XqfKeys keys = DeriveXqfKeys(h.data(), 10);
  EXPECT_EQ(keys.PositionKey | keys.FromKey | keys.ToKey, 0);
  EXPECT_EQ(keys.CommentKey, 0);
  EXPECT_EQ(keys.BodyMask, (std::array<uint8_t, 32>{}));
}

TEST(DeriveXqfKeysTest, CommentKeyStaysIn767To32766) {
  struct Case { uint8_t high, low; uint16_t expected; };
  // The base is byte 12 high and byte 13 low, taken modulo 32000: 65535 leaves 1535, and adding
  // 767 gives 2302.
  const Case kCases[] = {
      {0x7D, 0x00, 767},    // base 32000
      {0xFF, 0xFF, 2302},   // base 65535
      {0x7C, 0xFF, 32766},  // base 31999
      {0x00, 0x00, 767},
  };
  for (const Case& c : kCases) {
    const auto h = KeyHeader(0, {}, {c.high, c.low, 0, 0});
    EXPECT_EQ(DeriveXqfKeys(h.data(), 11).CommentKey, c.expected);
  }
}

TEST(DeriveXqfKeysTest, ZeroPositionSeedZeroesTheMoveKeys) {
  // Byte 13 is zero, so PositionKey is a product with zero, and the chain carries that zero on.
  const auto h = KeyHeader(0, {}, {0x12, 0x00, 0x47, 0xE5});
  const XqfKeys keys = DeriveXqfKeys(h.data(), 15);
  EXPECT_EQ(keys.PositionKey | keys.FromKey | keys.ToKey, 0);
}

TEST(UnmaskBodyTest, SubtractsTheMaskFromOffset1024OnlyFromVersion13) {
  const auto h = KeyHeader(0x5A, {0x01, 0x80, 0x00, 0x24},
                           {0x12, 0x9C, 0x47, 0xE5});
  const XqfKeys keys = DeriveXqfKeys(h.data(), 18);
  // 40 body bytes give one whole block and an 8-byte tail, so the tail has to wrap to the mask's
  // start.
  Text image(1024 + 40, '\x05');
  for (const uint8_t version : {uint8_t{12}, uint8_t{13}, uint8_t{18}}) {
    SCOPED_TRACE(static_cast<int>(version));
    TMemoryStream file = testing::ToStream(image);
    UnmaskBody(file, version, keys);
    // The last header byte is never changed.
    EXPECT_EQ(file.Data()[1023], 0x05);
    for (size_t i = 0; i < 40; ++i) {
      const auto expected = static_cast<uint8_t>(
          version >= 13 ? 0x05 - keys.BodyMask[i % 32] : 0x05);
      ASSERT_EQ(file.Data()[1024 + i], expected) << i;
    }
  }
}

}  // namespace
}  // namespace pelorin
