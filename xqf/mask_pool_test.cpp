#include "xqf/mask_pool.h"

#include <random>

#include <gtest/gtest.h>

namespace pelorin {
namespace {

// The evidence a file with `keyBytes` gives when its moves pin every mask
// byte that `text` makes with them.
MaskEvidence PinnedEvidence(const std::array<uint8_t, 32>& text,
                            const std::array<uint8_t, 4>& keyBytes) {
  MaskEvidence evidence;
  evidence.KeyBytes = keyBytes;
  for (size_t j = 0; j < 32; ++j) {
    evidence.Pinned[j] =
        Candidates::Only(static_cast<uint8_t>(keyBytes[j % 4] & text[j]));
  }
  return evidence;
}

std::array<uint8_t, 32> RandomText(std::mt19937_64& random) {
  std::array<uint8_t, 32> text{};
  for (uint8_t& t : text)
    t = static_cast<uint8_t>(0x20 + random() % 95);
  return text;
}

std::array<uint8_t, 4> RandomKeys(std::mt19937_64& random) {
  std::array<uint8_t, 4> keys{};
  for (uint8_t& k : keys)
    k = static_cast<uint8_t>(random());
  return keys;
}

TEST(MaskPoolTest, FilesOfOneTextNarrowItToTheText) {
  std::mt19937_64 random(7);
  const std::array<uint8_t, 32> text = RandomText(random);
  MaskPool pool;
  for (int file = 0; file < 12; ++file) {
    pool.Learn(PinnedEvidence(text, RandomKeys(random)));
  }
  const std::vector<TextSets> texts = pool.Texts();
  ASSERT_FALSE(texts.empty());
  // The first text holds the right byte everywhere, and a file with other
  // keys reads its mask from it.
  for (size_t j = 0; j < 32; ++j)
    EXPECT_TRUE(texts[0][j].Has(text[j]));
  const std::array<uint8_t, 4> keys = RandomKeys(random);
  const CandidateSets sets = MaskSetsOf(texts[0], keys);
  for (size_t j = 0; j < 32; ++j) {
    EXPECT_TRUE(sets[j].Has(static_cast<uint8_t>(keys[j % 4] & text[j])));
  }
}

TEST(MaskPoolTest, TwoMakersAreKeptApart) {
  std::mt19937_64 random(11);
  const std::array<uint8_t, 32> first = RandomText(random);
  const std::array<uint8_t, 32> second = RandomText(random);
  MaskPool pool;
  for (int file = 0; file < 8; ++file) {
    pool.Learn(PinnedEvidence(first, RandomKeys(random)));
    pool.Learn(PinnedEvidence(second, RandomKeys(random)));
  }
  // Every text learned is one maker's: none lost its maker's true bytes by
  // being narrowed with the other's.
  for (const TextSets& text : pool.Texts()) {
    bool isFirst = true, isSecond = true;
    for (size_t j = 0; j < 32; ++j) {
      isFirst = isFirst && text[j].Has(first[j]);
      isSecond = isSecond && text[j].Has(second[j]);
    }
    EXPECT_TRUE(isFirst || isSecond);
  }
}

TEST(MaskPoolTest, GrowsItsGenerationOnlyWhenItLearns) {
  std::mt19937_64 random(3);
  const std::array<uint8_t, 32> text = RandomText(random);
  const MaskEvidence evidence = PinnedEvidence(text, RandomKeys(random));
  MaskPool pool;
  pool.Learn(evidence);
  const uint64_t once = pool.Generation();
  pool.Learn(evidence);
  EXPECT_EQ(pool.Generation(), once);
  pool.Reset();
  EXPECT_TRUE(pool.Texts().empty());
  EXPECT_GT(pool.Generation(), once);
}

}  // namespace
}  // namespace pelorin
