/*
 * Tests the mask pool and the collection helpers by converting generated game images and comparing
 * the documents they produce. Convert runs ConvertBytes inside an OutputCapture, so each read
 * yields both the judgement and the document written. Game builds a random legal game masked with
 * a given text, and Learn feeds the pool the evidence from five 80-ply games. The pool tests
 * compare a read made with the pool against a read made alone, or against the twin masked with the
 * standard text. The collection tests check the puzzle, book, web comment and damage generators
 * against the rules their header states.
 */
#include "testing/collection.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/conversion.h"
#include "rules/board.h"
#include "testing/output_capture.h"
#include "testing/random_game.h"
#include "xqf/mask_pool.h"

namespace pelorin::testing {
namespace {

struct Read {
  Judgement J;
  Text Document;
};

Read Convert(const Text& image, CodePage codePage,
             const MaskPool* pool = nullptr) {
  // The capture spans the conversion, so Finish returns the document that ConvertBytes wrote while
  // it ran.
  OutputCapture capture;
  Read read;
  read.J = ConvertBytes(image, codePage, pool);
  read.Document = capture.Finish();
  return read;
}

// A game of `plies` moves with a few comments in GBK, masked with `text`
// (the standard text when none).
Text Game(std::mt19937_64& random, int32_t plies,
          const std::optional<MaskText>& text) {
  RandomGameOptions options;
  options.MainLine = plies;
  // With no variations the game is its main line alone, so `plies` is the length of the whole
  // game.
  options.VariationPercent = 0;
  options.CommentPercent = 5;
  XqfGame game = RandomLegalGame(random, options);
  game.MaskText = text;
  return BuildXqf(game);
}

// Teaches `pool` 5 games of 80 plies masked with `text`.
void Learn(std::mt19937_64& random, const MaskText& text, MaskPool& pool) {
  for (int i = 0; i < 5; ++i) {
    const Read read = Convert(Game(random, 80, text), 936, &pool);
    // Only reads that produced evidence teach the pool; a game that gave none is skipped.
    if (read.J.Evidence)
      pool.Learn(*read.J.Evidence);
  }
}

TEST(MaskPoolTest, ShortGameIsReadAsMadeWithFiveLongerGamesOfItsText) {
  for (const uint64_t start : {1u, 2u, 3u, 5u, 8u}) {
    SCOPED_TRACE(start);
    std::mt19937_64 random(start);
    const MaskText text = RandomMaskText(random);
    MaskPool pool;
    Learn(random, text, pool);
    const Text image = Game(random, 3, text);
    const Read right = Convert(WithStandardMask(image, text), 936);
    // This is a precondition: the 3-ply game cannot be unmasked on its own, so any learned reading
    // must come from the pool.
    ASSERT_EQ(Convert(image, 936).J.Reading, MaskReading::Unrecovered);
    const Read read = Convert(image, 936, &pool);
    EXPECT_EQ(read.J.Reading, MaskReading::Learned);
    EXPECT_TRUE(read.J.MovesRead());
    // The pool's reading must give the same document as the twin masked with the standard text.
    EXPECT_EQ(read.Document, right.Document);
  }
}

TEST(MaskPoolTest, AnotherMakersGameIsNotReadWithTheFirstMakersText) {
  for (const uint64_t start : {11u, 12u, 13u}) {
    std::mt19937_64 random(start);
    MaskPool pool;
    // The pool learns one maker's text, while every game below is masked with a different text,
    // `other`.
    Learn(random, RandomMaskText(random), pool);
    const MaskText other = RandomMaskText(random);
    for (const int32_t plies : {3, 8, 12, 20, 40, 80}) {
      SCOPED_TRACE(std::to_string(start) + ", " + std::to_string(plies) +
                   " plies");
      const Text image = Game(random, plies, other);
      const Read right = Convert(WithStandardMask(image, other), 936);
      const Read alone = Convert(image, 936);
      const Read read = Convert(image, 936, &pool);
      // Read as alone (unreadable, or recovered on its own), or learned
      // only when that reads it right.
      if (read.J.Reading == MaskReading::Learned) {
        EXPECT_EQ(read.Document, right.Document);
      } else {
        EXPECT_EQ(read.J.Reading, alone.J.Reading);
        EXPECT_EQ(read.Document, alone.Document);
      }
    }
  }
}

TEST(MaskPoolTest, NeverChangesStandardMaskedGames) {
  std::mt19937_64 random(21);
  MaskPool pool;
  Learn(random, RandomMaskText(random), pool);
  for (const int32_t plies : {0, 3, 12, 40}) {
    for (const int damage : {0, 1, 2}) {
      SCOPED_TRACE(std::to_string(plies) + " plies, damage " +
                   std::to_string(damage));
      // std::nullopt gives the standard text; damage 1 overwrites four body bytes, and damage 2
      // cuts the body short.
      Text image = Game(random, plies, std::nullopt);
      if (damage == 1)
        OverwriteBodyBytes(random, image);
      if (damage == 2)
        CutBody(random, image);
      const Read alone = Convert(image, 936);
      const Read read = Convert(image, 936, &pool);
      EXPECT_EQ(read.Document, alone.Document);
      EXPECT_EQ(read.J.Reading, alone.J.Reading);
      // A standard-masked file never takes the learned reading, whether it is damaged or not.
      EXPECT_NE(read.J.Reading, MaskReading::Learned);
    }
  }
}

TEST(CollectionTest, StandardMaskReadsAsTheMakersMaskDoes) {
  std::mt19937_64 random(31);
  for (const int version : {13, 15, 18}) {
    SCOPED_TRACE(version);
    RandomGameOptions options;
    options.Version = static_cast<uint8_t>(version);
    options.CommentPercent = 50;
    XqfGame game = RandomLegalGame(random, options);
    const Text standard = BuildXqf(game);
    const MaskText text = RandomMaskText(random);
    game.MaskText = text;
    const Text masked = BuildXqf(game);
    // The random text must change the image, or the check below would pass without testing
    // anything.
    ASSERT_NE(masked, standard);
    // Remasking with the standard text must give back the standard build byte for byte.
    EXPECT_EQ(WithStandardMask(masked, text), standard);
  }
}

TEST(CollectionTest, PuzzlePositionsAreFewPiecesOnTheirOwnPoints) {
  // Points where advisors and elephants may stand, and the palaces, for Red;
  // Black's mirror the ranks.
  const std::vector<int32_t> kAdvisor = {30, 50, 41, 32, 52};
  const std::vector<int32_t> kElephant = {20, 60, 2, 42, 82, 24, 64};
  // A point is file * 10 + rank. Red holds ranks 0 to 4, so the palace covers files 3 to 5 on
  // ranks 0 to 2.
  const std::vector<int32_t> kPalace = {30, 31, 32, 40, 41, 42, 50, 51, 52};
  const auto has = [](const std::vector<int32_t>& points, int32_t point) {
    return std::find(points.begin(), points.end(), point) != points.end();
  };
  std::mt19937_64 random(41);
  for (int i = 0; i < 300; ++i) {
    const std::array<uint8_t, 32> points = PuzzlePosition(random);
    SCOPED_TRACE(i);
    std::array<int32_t, 90> at{};
    at.fill(-1);
    int32_t pieces = 0;
    for (int32_t p = 0; p < 32; ++p) {
      const int32_t point = points[static_cast<size_t>(p)];
      if (point == 0xFF)
        continue;
      ASSERT_LT(point, 90);
      // No two pieces may share a point. `at` records the index of the piece on each point, for
      // the screen check below.
      ASSERT_EQ(at[static_cast<size_t>(point)], -1);
      at[static_cast<size_t>(point)] = p;
      ++pieces;
      // As Red sees it.
      const int32_t own = p < 16 ? point : point / 10 * 10 + 9 - point % 10;
      switch (KindOfPiece(p)) {
        case PieceKind::King:
          EXPECT_TRUE(has(kPalace, own));
          break;
        case PieceKind::Advisor:
          EXPECT_TRUE(has(kAdvisor, own));
          break;
        case PieceKind::Elephant:
          EXPECT_TRUE(has(kElephant, own));
          break;
        case PieceKind::Pawn:
          // A pawn on rank 3 or 4 stands on an even file, and from rank 5 on it may be anywhere.
          // For example, 23 passes and 13 fails.
          EXPECT_TRUE(own % 10 >= 5 || (own % 10 >= 3 && own / 10 % 2 == 0));
          break;
        default:
          break;
      }
    }
    EXPECT_GE(pieces, 3);
    EXPECT_LE(pieces, 12);
    ASSERT_LT(points[4], 90);
    ASSERT_LT(points[20], 90);
    // When the pieces at indices 4 and 20 share a file, a piece must stand between their ranks.
    // For points 40 and 49, one of 41 to 48 must be taken.
    if (points[4] / 10 == points[20] / 10) {
      bool screened = false;
      for (int32_t r = points[4] % 10 + 1; r < points[20] % 10; ++r) {
        screened =
            screened || at[static_cast<size_t>(points[4] / 10 * 10 + r)] >= 0;
      }
      EXPECT_TRUE(screened);
    }
  }
}

TEST(CollectionTest, BooksAreMostlyCommentWithHundredsOfVariations) {
  std::mt19937_64 random(51);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const XqfGame book = ShapedGame(random, Shape::Book, i % 2 ? 950 : 936);
    int64_t comments = 0;
    int32_t variations = 0;
    for (const XqfRecord& r : book.Records) {
      comments += static_cast<int64_t>(r.Comment.size());
      // Each record that has a sibling counts as one variation.
      variations += r.HasSibling;
    }
    const auto body = static_cast<int64_t>(EncodeBody(book).size());
    // Comment bytes must make up at least 90% of the encoded body.
    EXPECT_GE(comments * 10, body * 9);
    EXPECT_GE(variations, 100);
    EXPECT_LE(BuildXqf(book).size(), 256u * 1024);
  }
}

TEST(CollectionTest, WebCommentsCarryWhatPagesPasteIn) {
  struct Case {
    const char* name;
    CodePage codePage;
    std::string_view space;    // the ideographic space
    std::string_view comma;    // the full-width comma
    std::string_view advance;  // the move word "forward"
  };
  const Case kCases[] = {
      {"GBK", 936, "\xA1\xA1", "\xA3\xAC", "\xBD\xF8"},
      {"Big5", 950, "\xA1\x40", "\xA1\x41", "\xB6\x69"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both encodings start from the same seed.
    std::mt19937_64 random(61);
    Text all;
    int32_t leadingSpace = 0;
    for (int i = 0; i < 200; ++i) {
      const Text comment = WebComment(random, c.codePage);
      EXPECT_FALSE(comment.empty());
      // At least one of the 200 comments must start with the ideographic space; the other parts
      // need only appear somewhere in the joined text.
      leadingSpace += comment.starts_with(c.space);
      all += comment;
    }
    EXPECT_GT(leadingSpace, 0);
    for (const std::string_view part :
         {std::string_view("&nbsp;&nbsp;"), std::string_view("[Z"),
          std::string_view("\r\n"), c.comma, c.advance}) {
      EXPECT_NE(all.find(part), Text::npos) << part;
    }
  }
}

TEST(CollectionTest, DamageStaysInTheSecondHalfOfTheBody) {
  std::mt19937_64 random(71);
  const Text image = Game(random, 40, std::nullopt);
  // The header takes the first 1024 bytes, so `half` is the middle of the body: for a 3024-byte
  // image it is 1024 + 1000 = 2024.
  const size_t half = 1024 + (image.size() - 1024) / 2;
  for (int i = 0; i < 50; ++i) {
    Text overwritten = image;
    OverwriteBodyBytes(random, overwritten);
    ASSERT_EQ(overwritten.size(), image.size());
    size_t first = image.size(), last = 0;
    for (size_t k = 0; k < image.size(); ++k) {
      if (overwritten[k] != image[k]) {
        first = std::min(first, k);
        last = k;
      }
    }
    // The random bytes may equal the old ones, leaving the image unchanged, and then there is
    // nothing to check.
    if (first < image.size()) {
      EXPECT_GE(first, half);
      // Every changed byte lies within four bytes of the first one.
      EXPECT_LT(last, first + 4);
    }
    Text cut = image;
    CutBody(random, cut);
    EXPECT_GE(cut.size(), half);
    EXPECT_LT(cut.size(), image.size());
    // A cut keeps an unchanged prefix of the image.
    EXPECT_EQ(cut, image.substr(0, cut.size()));
  }
}

}  // namespace
}  // namespace pelorin::testing
