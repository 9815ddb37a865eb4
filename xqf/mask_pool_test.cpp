#include "xqf/mask_pool.h"

#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/conversion.h"
#include "testing/comment_samples.h"
#include "testing/output_capture.h"
#include "testing/random_game.h"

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

// Comment text of about `bytes` bytes: sample sentences in `codePage`,
// drawn at random.
Text SampleText(std::mt19937_64& random, CodePage codePage, size_t bytes) {
  const auto sentences = testing::SampleSentences(codePage);
  Text text;
  while (text.size() < bytes)
    text += sentences[random() % sentences.size()];
  return text;
}

// The evidence of a file with `keyBytes` masked with `text` whose moves pin
// every bit but those `open` holds for each byte, which only its `comments`
// read: plain bytes, each comment at the body offset given.
MaskEvidence CommentEvidence(
    const std::array<uint8_t, 32>& text, const std::array<uint8_t, 4>& keyBytes,
    const std::array<uint8_t, 32>& open,
    const std::vector<std::pair<int32_t, Text>>& comments,
    CodePage codePage = 936) {
  MaskEvidence evidence = PinnedEvidence(text, keyBytes);
  evidence.Code = codePage;
  for (size_t j = 0; j < 32; ++j) {
    const uint8_t mask = evidence.Mask[j] =
        static_cast<uint8_t>(keyBytes[j % 4] & text[j]);
    const auto pinnedBits = static_cast<uint8_t>(~open[j]);
    evidence.Pinned[j] =
        Candidates::SubmasksOf(keyBytes[j % 4]).Where([&](uint8_t m) {
          return (m & pinnedBits) == (mask & pinnedBits);
        });
  }
  for (const auto& [offset, plain] : comments) {
    EvidenceComment c{offset, plain};
    for (size_t i = 0; i < plain.size(); ++i) {
      const size_t j = (static_cast<size_t>(offset) + i) % 32;
      c.Bytes[i] = static_cast<char>(ByteAt(plain, i) + evidence.Mask[j]);
    }
    evidence.Comments.push_back(std::move(c));
  }
  return evidence;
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

TEST(MaskPoolTest, CommentsSettleTheBytesThatNoMovePins) {
  std::mt19937_64 random(29);
  for (const CodePage codePage : {936, 950}) {
    SCOPED_TRACE(codePage);
    const std::array<uint8_t, 32> text = RandomText(random);
    // Bytes whose low bits only comments read, next to each other too.
    std::array<uint8_t, 32> open{};
    for (const size_t j : {1, 2, 9, 17, 30})
      open[j] = 0x0F;
    // Every bit of the text shows through these keys.
    const std::array<uint8_t, 4> keys = {0x7F, 0xFF, 0x7F, 0xFF};
    std::vector<std::pair<int32_t, Text>> comments;
    for (const int32_t offset : {40, 333, 1001})
      comments.emplace_back(offset, SampleText(random, codePage, 160));
    MaskPool pool;
    pool.Learn(CommentEvidence(text, keys, open, comments, codePage));
    const std::vector<TextSets> texts = pool.Texts();
    ASSERT_EQ(texts.size(), 1U);
    for (size_t j = 0; j < 32; ++j) {
      EXPECT_EQ(texts[0][j].Count(), 1) << j;
      EXPECT_TRUE(texts[0][j].Has(text[j])) << j;
    }
    // Settled, the bytes need the comments no longer.
    EXPECT_EQ(pool.HeldBytes(), 0);
  }
}

// A game of `moves` legal moves on its main line, without comments.
testing::XqfGame GameWithoutComments(std::mt19937_64& random, int32_t moves) {
  testing::RandomGameOptions options;
  options.MainLine = moves;
  options.CommentPercent = 0;
  return testing::RandomLegalGame(random, options);
}

TEST(MaskPoolTest, ReadsAShortGameWhoseTextOtherFilesCommentsSettled) {
  std::mt19937_64 random(43);
  const std::array<uint8_t, 32> text = RandomText(random);
  testing::XqfGame game = GameWithoutComments(random, 4);
  for (uint8_t& b : game.OrBytes)
    b = static_cast<uint8_t>(b | 0x0F);  // keys that read the low bits
  const auto convert = [&](const MaskPool* pool) {
    testing::OutputCapture capture;
    const Judgement j = ConvertBytes(testing::BuildXqf(game), 936, pool);
    return std::pair{j.Reading, capture.Finish()};
  };
  const Text standard = convert(nullptr).second;
  game.MaskText = text;
  // Another file's moves pin all but the low bits of the bytes that the
  // short game's moves read; its comments read those.
  std::array<uint8_t, 32> open{};
  for (size_t j = 4; j < 16; ++j)
    open[j] = 0x0F;
  const std::array<uint8_t, 4> keys = {0x7F, 0x7F, 0x7F, 0x7F};
  std::vector<std::pair<int32_t, Text>> comments;
  for (const int32_t offset : {64, 515, 1200})
    comments.emplace_back(offset, SampleText(random, 936, 160));
  MaskPool moves;
  moves.Learn(CommentEvidence(text, keys, open, {}));
  EXPECT_EQ(convert(&moves).first, MaskReading::Unrecovered);
  MaskPool withComments;
  withComments.Learn(CommentEvidence(text, keys, open, comments));
  // Settling is bounded for each file taken in; the files that follow go
  // on with it.
  for (int file = 0; file < 4; ++file)
    withComments.Learn(CommentEvidence(text, keys, open, {}));
  const auto read = convert(&withComments);
  EXPECT_EQ(read.first, MaskReading::Learned);
  EXPECT_EQ(read.second, standard);
}

TEST(MaskPoolTest, BytesThatNoRecordReadLeaveAShortGameNoDoubt) {
  std::mt19937_64 random(47);
  const std::array<uint8_t, 32> text = RandomText(random);
  testing::XqfGame game = GameWithoutComments(random, 1);
  const auto convert = [&](const MaskPool& pool) {
    testing::OutputCapture capture;
    const Judgement j = ConvertBytes(testing::BuildXqf(game), 936, &pool);
    return std::pair{j.Reading, capture.Finish()};
  };
  testing::OutputCapture standardCapture;
  ConvertBytes(testing::BuildXqf(game), 936);
  const Text standard = standardCapture.Finish();
  game.MaskText = text;
  // The root record and one move: the root's squares (0, 1) and the unused
  // bytes (3, 7) read nothing, and the flags (2, 6) only their high bits.
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, uint8_t>> open;  // text byte, bits open
    MaskReading expected;
  };
  const Case kCases[] = {
      {"unused bytes and root squares",
       {{0, 0x7F}, {1, 0x7F}, {3, 0x7F}, {7, 0x7F}},
       MaskReading::Learned},
      {"a flag bit the reader ignores", {{6, 0x01}}, MaskReading::Learned},
      {"a square of the move", {{4, 0x0F}}, MaskReading::Unrecovered},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::array<uint8_t, 32> open{};
    for (const auto& [j, bits] : c.open)
      open[j] = bits;
    MaskPool pool;
    pool.Learn(CommentEvidence(text, {0x7F, 0x7F, 0x7F, 0x7F}, open, {}));
    const auto read = convert(pool);
    EXPECT_EQ(read.first, c.expected);
    if (c.expected == MaskReading::Learned) {
      EXPECT_EQ(read.second, standard);
    }
  }
}

// `game` converted with `pool`: how its mask was read, and the document.
std::pair<MaskReading, Text> ConvertWith(const testing::XqfGame& game,
                                         const MaskPool* pool) {
  testing::OutputCapture capture;
  const Judgement j = ConvertBytes(testing::BuildXqf(game), 936, pool);
  return {j.Reading, capture.Finish()};
}

// A pool that learned `text` from a file whose moves pinned every bit but
// `bits` of text byte `j`.
void LearnWithOpenBits(MaskPool& pool, const std::array<uint8_t, 32>& text,
                       size_t j, uint8_t bits) {
  std::array<uint8_t, 32> open{};
  open[j] = bits;
  pool.Learn(CommentEvidence(text, {0x7F, 0x7F, 0x7F, 0x7F}, open, {}));
}

// The root record is bytes 0-3 (its length field 4-7 when it has a
// comment); the first move follows it.
TEST(MaskPoolTest, ReadsAFewMovesGameThatClosesOnlyUnderItsTextsValue) {
  struct Case {
    const char* name;
    int32_t moves;
    size_t commented;  // the record that carries a comment
    size_t commentBytes;
    std::array<uint8_t, 4> keys;  // the file's key bytes
    size_t openByte;              // the text byte the other files leave open
    uint8_t openBits;
  };
  constexpr std::array<uint8_t, 4> kAll = {0x7F, 0x7F, 0x7F, 0x7F};
  constexpr std::array<uint8_t, 4> kFew = {0x7F, 0x01, 0x01, 0x7F};
  constexpr std::array<uint8_t, 4> kLowKept = {0x7F, 0x7F, 0x0F, 0x0F};
  const Case kCases[] = {
      {"no move, a high byte of the root's comment length", 0, 0, 40, kAll, 5,
       0x03},
      {"no move, the root's length flag", 0, 0, 40, kAll, 2, 0x20},
      {"one move, its comment length's low byte", 1, 1, 40, kAll, 8, 0x03},
      {"one move, the root's flags before its comment", 1, 0, 40, kAll, 2,
       0x60},
      // Keys keeping little of the length: the comment bears out the text.
      {"no move, a comment that bears out the text", 0, 0, 240, kFew, 7, 0x03},
      // A comment too short to bear out a byte; the last comment runs
      // exactly to the end of the body, so every byte of its length reads
      // one value, the low byte too.
      {"no move, a short comment, keys keeping little of the length", 0, 0,
       40, kLowKept, 5, 0x03},
  };
  std::mt19937_64 random(53);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::XqfGame game = GameWithoutComments(random, c.moves);
    game.Records.at(c.commented).Comment =
        SampleText(random, 936, c.commentBytes);
    game.MaskByte = 0;  // the key bytes are the OrBytes
    game.OrBytes = c.keys;
    const Text standard = ConvertWith(game, nullptr).second;
    const std::array<uint8_t, 32> text = RandomText(random);
    game.MaskText = text;
    MaskPool pool;
    LearnWithOpenBits(pool, text, c.openByte, c.openBits);
    EXPECT_EQ(ConvertWith(game, &pool),
              std::pair(MaskReading::Learned, standard));
  }
}

// Whether a pool that pins every byte of `text`, but byte `j` to one of
// the values `bits` leave open, reads `game` with its mask: then the pool
// that leaves those bits open could read it too.
bool SomeValueReads(const testing::XqfGame& game,
                    const std::array<uint8_t, 32>& text, size_t j,
                    uint8_t bits) {
  for (int v = 0; v <= bits; ++v) {
    std::array<uint8_t, 32> pinned = text;
    pinned[j] = static_cast<uint8_t>((text[j] & ~bits) | (v & bits));
    if ((v & ~bits) != 0 || pinned[j] < 0x20 || pinned[j] > 0x7E)
      continue;
    MaskPool pool;
    LearnWithOpenBits(pool, pinned, j, 0);
    if (ConvertWith(game, &pool).first == MaskReading::Learned)
      return true;
  }
  return false;
}

// Files without comments, masked with another text, that a value the
// pool's text leaves open reads as a whole game: by chance, as it would
// read the file of a maker the pool never saw. The tree closing under that
// value is no evidence: the byte was the file's own choice.
TEST(MaskPoolTest, KeepsAFewMovesFileOfAnotherTextApart) {
  struct Case {
    const char* name;
    int32_t moves;
    std::vector<size_t> shared;  // text bytes the two texts share
    size_t openByte;
    uint8_t openBits;
    size_t rootComment = 0;  // bytes
    uint8_t key = 0x7F;      // each of the file's key bytes
  };
  const Case kCases[] = {
      {"no move, the root's flags open", 0, {}, 2, 0x60},
      {"one move, the root's flags open", 1, {4, 5}, 2, 0x60},
      {"one move, its flags open", 1, {4, 5}, 6, 0x60},
      // The comment's length closes the tree under a value of its low byte
      // that the text leaves open: the file's own choice. The high bytes,
      // each one value of four under the keys, tell 6 bits only.
      {"no move, a comment, its length's low byte open", 0, {}, 4, 0x03, 40,
       0x03},
  };
  std::mt19937_64 random(59);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int32_t threats = 0;
    for (int32_t tries = 0; tries < 400 && threats < 2; ++tries) {
      testing::XqfGame game = GameWithoutComments(random, c.moves);
      game.Records[0].Comment = SampleText(random, 936, c.rootComment);
      game.MaskByte = 0;  // the key bytes are the OrBytes
      game.OrBytes = {c.key, c.key, c.key, c.key};
      const std::array<uint8_t, 32> text = RandomText(random);
      std::array<uint8_t, 32> other = RandomText(random);
      for (const size_t j : c.shared)
        other[j] = text[j];
      game.MaskText = other;
      MaskPool pool;
      LearnWithOpenBits(pool, text, c.openByte, c.openBits);
      if (pool.Texts().at(0)[c.openByte].Count() < 2 ||
          !SomeValueReads(game, text, c.openByte, c.openBits)) {
        continue;
      }
      ++threats;
      EXPECT_NE(ConvertWith(game, &pool).first, MaskReading::Learned);
    }
    EXPECT_EQ(threats, 2);
  }
}

TEST(MaskPoolTest, LeavesOpenAByteWhoseCommentsDoNotLeadByTheMargin) {
  std::mt19937_64 random(31);
  std::array<uint8_t, 32> text = RandomText(random);
  text[5] = '0';  // its last bit reads a digit as the next one
  std::array<uint8_t, 32> open{};
  open[5] = 0x01;
  // Key byte 1 keeps the last bit only: the open byte reads digits either
  // way.
  const std::array<uint8_t, 4> keys = {0x7F, 0x01, 0x7F, 0x7F};
  const Text digits = "2026-12-13 ";
  std::vector<std::pair<int32_t, Text>> comments;
  for (const int32_t offset : {0, 64, 96})
    comments.emplace_back(offset, digits);
  MaskPool pool;
  pool.Learn(CommentEvidence(text, keys, open, comments));
  const std::vector<TextSets> texts = pool.Texts();
  ASSERT_EQ(texts.size(), 1U);
  EXPECT_TRUE(texts[0][5].Has(text[5]));
  EXPECT_TRUE(texts[0][5].Has(static_cast<uint8_t>(text[5] ^ 1)));
  EXPECT_GT(pool.HeldBytes(), 0);
}

TEST(MaskPoolTest, SettlesNoByteToPutACommentsCharactersBackInStep) {
  // One GBK comment reads a third of the text's bytes, their bits open. A
  // false choice of one of them puts the two-byte characters after it out
  // of step; a false value of another (a control byte) puts them back, and
  // weighed with its neighbours alone that false value read the comment
  // far better than the true one, and was settled. Found by trying random
  // starts.
  for (const uint64_t start : {19, 39, 61, 97}) {
    SCOPED_TRACE(start);
    std::mt19937_64 random(start);
    const std::array<uint8_t, 32> text = RandomText(random);
    std::array<uint8_t, 32> open{};
    for (size_t j = 0; j < 32; ++j) {
      if (random() % 3 == 0)
        open[j] = 0x7F;
    }
    const std::array<uint8_t, 4> keys = {0x6D, 0xF7, 0x07, 0xF2};
    std::vector<std::pair<int32_t, Text>> comments;
    comments.emplace_back(8, SampleText(random, 936, 60 + random() % 40));
    MaskPool pool;
    pool.Learn(CommentEvidence(text, keys, open, comments, 936));
    for (const TextSets& learned : pool.Texts()) {
      for (size_t j = 0; j < 32; ++j)
        EXPECT_TRUE(learned[j].Has(text[j])) << "text byte " << j;
    }
  }
}

TEST(MaskPoolTest, TwoMakersCommentsSettleEachItsOwnText) {
  std::mt19937_64 random(37);
  const std::array<uint8_t, 32> first = RandomText(random);
  const std::array<uint8_t, 32> second = RandomText(random);
  std::array<uint8_t, 32> open{};
  for (const size_t j : {3, 12, 13, 26})
    open[j] = 0x1C;
  MaskPool pool;
  for (int file = 0; file < 4; ++file) {
    for (const auto* text : {&first, &second}) {
      std::vector<std::pair<int32_t, Text>> comments;
      comments.emplace_back(100, SampleText(random, 936, 120));
      pool.Learn(CommentEvidence(*text, RandomKeys(random), open, comments));
    }
  }
  int32_t ofFirst = 0, ofSecond = 0;
  for (const TextSets& text : pool.Texts()) {
    bool isFirst = true, isSecond = true;
    for (size_t j = 0; j < 32; ++j) {
      isFirst = isFirst && text[j].Has(first[j]);
      isSecond = isSecond && text[j].Has(second[j]);
    }
    EXPECT_TRUE(isFirst != isSecond);
    ofFirst += isFirst;
    ofSecond += isSecond;
  }
  EXPECT_GE(ofFirst, 1);
  EXPECT_GE(ofSecond, 1);
}

TEST(MaskPoolTest, JoinsTextsOfOneMakerOnceTheyAgreeBeyondChance) {
  std::mt19937_64 random(41);
  const std::array<uint8_t, 32> text = RandomText(random);
  MaskPool pool;
  // Keys that share no bit: the two files agree in nothing beyond chance
  // and start a text each.
  pool.Learn(PinnedEvidence(text, {0x0F, 0x0F, 0x0F, 0x0F}));
  pool.Learn(PinnedEvidence(text, {0x70, 0x70, 0x70, 0x70}));
  EXPECT_EQ(pool.Texts().size(), 2U);
  // A file that agrees with both joins them into one.
  pool.Learn(PinnedEvidence(text, {0x7F, 0x7F, 0x7F, 0x7F}));
  const std::vector<TextSets> texts = pool.Texts();
  ASSERT_EQ(texts.size(), 1U);
  for (size_t j = 0; j < 32; ++j) {
    EXPECT_EQ(texts[0][j].Count(), 1);
    EXPECT_TRUE(texts[0][j].Has(text[j]));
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
