#include "xqf/body_mask.h"

#include <algorithm>
#include <initializer_list>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "app/conversion.h"
#include "testing/collection.h"
#include "testing/comment_samples.h"
#include "testing/document_diff.h"
#include "testing/output_capture.h"
#include "testing/random_game.h"
#include "testing/xqf_builder.h"
#include "xqf/comment_reading.h"
#include "xqf/header.h"
#include "xqf/judgement.h"
#include "xqf/mask_pool.h"

namespace pelorin {
namespace {

using namespace std::string_literals;
using testing::Move;
using testing::XqfGame;

// The body of `image` and the keys and squares its header gives.
struct Parts {
  XqfKeys Keys;
  std::array<uint8_t, 32> Squares{};
  Text Body;
  std::span<const uint8_t> Bytes() const {
    return {reinterpret_cast<const uint8_t*>(Body.data()), Body.size()};
  }
};

Parts Split(const Text& image) {
  // Version 1.2 decodes the header without touching the body.
  Text header = image.substr(0, 1024);
  header[2] = 12;
  TMemoryStream file = testing::ToStream(header);
  testing::OutputCapture capture;
  const std::optional<GameRecord> record = DecodeXqfHeader(file, 936);
  Parts parts;
  parts.Keys = DeriveXqfKeys(reinterpret_cast<const uint8_t*>(image.data()),
                             ByteAt(image, 2));
  parts.Squares = record->Squares;
  parts.Body = image.substr(1024);
  return parts;
}

FitReport Fit(const XqfGame& game, int32_t limit = INT32_MAX) {
  const Parts parts = Split(testing::BuildXqf(game));
  return CheckFit(parts.Bytes(), parts.Keys.BodyMask, parts.Keys, parts.Squares,
                  limit);
}

// The document and the mask reading of `image`, converted in process.
std::pair<Text, MaskReading> Convert(const Text& image, CodePage codePage) {
  testing::OutputCapture capture;
  const MaskReading reading = ConvertBytes(image, codePage).Reading;
  return {capture.Finish(), reading};
}

// A random legal game of `moves` moves on its main line, with no comment
// and no variation.
XqfGame PlainGame(std::mt19937_64& random, int32_t moves) {
  testing::RandomGameOptions options;
  options.MainLine = moves;
  options.CommentPercent = 0;
  options.VariationPercent = 0;
  return testing::RandomLegalGame(random, options);
}

// The sample game: C2=5 H8+7, H2+3 R9=8, and C8=5 for Black's first move.
XqfGame Sample() {
  return testing::SampleGame();
}

TEST(CheckFitTest, DefinesWhenAMaskFits) {
  struct Case {
    const char* name;
    XqfGame game;
    bool clean;
    bool legal;
  };
  XqfGame illegal = Sample();
  illegal.Records[1].Destination = 44;  // a cannon cannot go diagonally
  XqfGame sameSideTwice = Sample();
  sameSideTwice.Records[2] = Move(70, 62, true, true);  // Red again
  XqfGame blackFirst = Sample();
  blackFirst.Records = {Move(0, 0, true, false), Move(79, 67, true, false),
                        Move(72, 42, false, false)};
  XqfGame trailing = Sample();
  trailing.TrailingBytes = "\x01\x02\x03\x04"s;
  XqfGame cut = Sample();
  cut.Records.pop_back();  // the variation announced and never given
  XqfGame longComment = Sample();
  longComment.Records[3].StoredLength = 1000;
  XqfGame rootAlternative = Sample();
  rootAlternative.Records[0].HasSibling = true;
  XqfGame emptyLength = Sample();
  emptyLength.Records[3].LengthField = true;  // a length of 0 is no fault
  const Case kCases[] = {
      // Its variation's reply moves the horse that the main line moved
      // already: legal only from the variation's own position.
      {"a legal game with a variation", Sample(), true, true},
      {"an illegal move", illegal, true, false},
      {"the same side twice", sameSideTwice, true, false},
      {"Black moves first", blackFirst, true, true},
      {"bytes after the tree", trailing, false, true},
      {"the tree cut short", cut, false, true},
      {"a comment past the end", longComment, false, true},
      {"an alternative to the root", rootAlternative, false, true},
      {"a length field of 0", emptyLength, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const FitReport report = Fit(c.game);
    EXPECT_EQ(report.Clean, c.clean);
    EXPECT_EQ(report.Legal, c.legal);
    EXPECT_EQ(report.Fits(), c.clean && c.legal);
  }
}

TEST(CheckFitTest, TellsWhetherEveryMaskOfTheSetsReadsTheRecordsAlike) {
  // The sample's main line: records of four bytes at 0, 4 and 8, one of
  // eight at 12 with a comment of 3 bytes, and the last at 23.
  XqfGame game = Sample();
  game.Records.resize(5);
  game.Records[0].Comment.clear();
  game.Records[2].Comment.clear();
  game.Records[2].HasSibling = false;
  game.Records[3].Comment = "abc";
  const Parts parts = Split(testing::BuildXqf(game));
  const BodyMask& mask = parts.Keys.BodyMask;
  const auto alike = [&](const CandidateSets& sets) {
    return CheckFit(parts.Bytes(), mask, parts.Keys, parts.Squares, INT32_MAX,
                    nullptr, &sets)
        .Alike;
  };
  CandidateSets pinned;
  for (size_t j = 0; j < 32; ++j)
    pinned[j] = Candidates::Only(mask[j]);
  struct Case {
    const char* name;
    size_t at;      // the mask byte given a second value
    uint8_t other;  // that value, added to the standard one
    bool alike;
  };
  const Case kCases[] = {
      {"a move's source", 4 + kSourceAt, static_cast<uint8_t>(mask[4] ^ 1),
       false},
      {"a move's destination", 4 + kDestinationAt,
       static_cast<uint8_t>(mask[5] ^ 1), false},
      {"the root's squares, which play no move", kSourceAt,
       static_cast<uint8_t>(mask[0] ^ 1), true},
      // The flags read 0x80 (next): one more in the low bits, or 0x20 off.
      {"low flag bits", 4 + kFlagsAt, static_cast<uint8_t>(mask[6] - 1), true},
      {"the flag class", 4 + kFlagsAt,
       static_cast<uint8_t>(mask[6] >= 0x20 ? mask[6] - 0x20 : mask[6] + 0x20),
       false},
      {"the unused byte", 4 + 3, static_cast<uint8_t>(mask[7] ^ 0x55), true},
      {"a comment length", 12 + kLengthAt,
       static_cast<uint8_t>(mask[16] ^ 1), false},
  };
  EXPECT_TRUE(alike(pinned));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CandidateSets sets = pinned;
    sets[c.at].Add(c.other);
    EXPECT_EQ(alike(sets), c.alike);
  }
}

TEST(CheckFitTest, ChecksOnlyUpToTheLimit) {
  XqfGame game = Sample();
  game.Records[4].Destination = 99;  // off the board, at the fifth record
  EXPECT_FALSE(Fit(game).Fits());
  EXPECT_TRUE(Fit(game, 4).Fits());
  EXPECT_EQ(Fit(game, 4).Records, 4);
  EXPECT_FALSE(Fit(game, 5).Fits());
}

// A mask byte is settled when every other value stops the legal moves
// before the limit; a value that no record up to the limit reads as a move
// is as good as the mask's own.
TEST(MovesSettleByteTest, NeedsEveryOtherValueRefutedBeforeTheLimit) {
  std::mt19937_64 random(7);
  // Records of four bytes from offset 0: record r's source at 4r, its
  // destination at 4r + 1, read with mask bytes 4r and 4r + 1 modulo 32.
  const Parts parts = Split(testing::BuildXqf(PlainGame(random, 30)));
  const BodyMask& mask = parts.Keys.BodyMask;
  // A value under which the source byte at `at` reads a point off the board.
  const auto offBoard = [&](size_t at) {
    const auto base = static_cast<uint8_t>(parts.Keys.FromKey + kSourceBase);
    for (int point = kPointCount;; ++point) {
      const auto m = static_cast<uint8_t>(ByteAt(parts.Body, at) - base - point);
      if (m < 128)
        return m;
    }
  };
  const auto with = [&](size_t j, uint8_t other) {
    Candidates values = Candidates::Only(mask[j]);
    values.Add(other);
    return values;
  };
  struct Case {
    const char* name;
    size_t j;
    Candidates values;
    int32_t limit;
    bool settled;
  };
  const Case kCases[] = {
      {"the first move's source off the board", 4, with(4, offBoard(4)), 30,
       true},
      {"the seventh move's source, limit before it", 28,
       with(28, offBoard(28)), 5, false},
      {"the seventh move's source, limit past it", 28, with(28, offBoard(28)),
       30, true},
      {"the unused byte, which no move reads", 3,
       with(3, static_cast<uint8_t>(mask[3] ^ 1)), 30, false},
      {"no other value", 4, Candidates::Only(mask[4]), 30, true},
  };
  ASSERT_TRUE(CheckFit(parts.Bytes(), mask, parts.Keys, parts.Squares, 30)
                  .Legal);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MovesSettleByte(parts.Bytes(), mask, parts.Keys, parts.Squares,
                              c.j, c.values, c.limit),
              c.settled);
  }
}

// Many contending readings are read beside the first: its mask but where
// their sets differ, and only when their comments lie where its do.
TEST(ReadCommentsBesideTest, ChoosesOnlyTheBytesWhoseSetsDiffer) {
  XqfGame game = Sample();
  for (size_t s = 0; s < 4; ++s)
    game.Records[2].Comment += testing::SampleSentences(936)[s];
  const Parts parts = Split(testing::BuildXqf(game));
  const MaskedBody body{
      parts.Bytes().data(), static_cast<int32_t>(parts.Bytes().size()),
      static_cast<uint8_t>(parts.Keys.FromKey + kSourceBase),
      static_cast<uint8_t>(parts.Keys.ToKey + kDestinationBase),
      parts.Keys.CommentKey};
  CandidateSets pinned;
  for (size_t j = 0; j < 32; ++j)
    pinned[j] = Candidates::Only(parts.Keys.BodyMask[j]);
  const std::optional<CommentReading> base =
      ReadComments(body, parts.Keys, parts.Squares, pinned, 936);
  ASSERT_TRUE(base);
  const CommentSpan span = *std::max_element(
      base->Comments.begin(), base->Comments.end(),
      [](const CommentSpan& a, const CommentSpan& b) {
        return a.Length < b.Length;
      });
  ASSERT_GE(span.Length, 96);
  // A byte that the comment reads, open: every value its key bits allow.
  const auto open = static_cast<size_t>((span.Offset + 40) & 31);
  CandidateSets contender = pinned;
  contender[open] = Candidates::SubmasksOf(parts.Keys.KeyBytes[open % 4]);
  contender[open].Add(parts.Keys.BodyMask[open]);
  // Started from another value of the open byte, the comment brings it back.
  CommentReading elsewhere = *base;
  elsewhere.Mask[open] = static_cast<uint8_t>(contender[open].First() ==
                                                      parts.Keys.BodyMask[open]
                                                  ? 0x7F
                                                  : contender[open].First());
  const std::optional<CommentReading> beside = ReadCommentsBeside(
      body, parts.Keys, parts.Squares, contender, elsewhere, 936);
  ASSERT_TRUE(beside);
  EXPECT_EQ(beside->Mask, parts.Keys.BodyMask);
  EXPECT_EQ(beside->Sets, &contender);
  // A damaged body's contender: the same choice, from the comments that the
  // reader finds; cut inside the long comment, none reads the open byte and
  // it keeps the first's value.
  const CommentReading damaged =
      ReadDamagedCommentsBeside(body, parts.Keys, contender, elsewhere, 936);
  EXPECT_EQ(damaged.Mask, parts.Keys.BodyMask);
  EXPECT_EQ(damaged.Sets, &contender);
  MaskedBody cut = body;
  cut.Size = span.Offset + span.Length / 2;
  const CommentReading cutShort =
      ReadDamagedCommentsBeside(cut, parts.Keys, contender, elsewhere, 936);
  EXPECT_EQ(cutShort.Mask, elsewhere.Mask);
  // Comments that lie elsewhere than the first's cannot bear out either.
  CommentReading moved = *base;
  moved.Comments[0].Length -= 1;
  EXPECT_FALSE(ReadCommentsBeside(body, parts.Keys, parts.Squares, contender,
                                  moved, 936));
}

// Random legal games, masked with the standard text and with others.
class ChooseBodyMaskTest : public ::testing::Test {
 protected:
  XqfGame Game(int32_t moves, CodePage codePage) {
    testing::RandomGameOptions options;
    options.MainLine = moves;
    options.CommentCodePage = codePage;
    options.CommentPercent = 5;
    options.VariationPercent = 3;
    return testing::RandomLegalGame(FRandom, options);
  }
  std::mt19937_64 FRandom{20261213};
};

TEST_F(ChooseBodyMaskTest, RecoversTheMaskOfALongGameFromItsOwnBytes) {
  for (const CodePage codePage : {936, 950}) {
    for (int round = 0; round < 4; ++round) {
      XqfGame game = Game(80, codePage);
      const auto standard = Convert(testing::BuildXqf(game), codePage);
      EXPECT_EQ(standard.second, MaskReading::Standard);
      game.MaskText = testing::RandomMaskText(FRandom);
      const auto recovered = Convert(testing::BuildXqf(game), codePage);
      EXPECT_EQ(recovered.second, MaskReading::Recovered);
      // Comment bytes that no record pins may be the model's best guess:
      // the moves and everything else must match.
      auto movesOf = [](const Text& document) {
        const size_t at = document.find("[DhtmlXQ_movelist]");
        return document.substr(at, document.find('\n', at) - at);
      };
      EXPECT_EQ(movesOf(recovered.first), movesOf(standard.first));
    }
  }
}

// A GBK game of `moves` moves made from the random start `start`, comments
// on a tenth of them, masked with a random text: its mask is recovered and
// its moves read as made.
void ExpectReadAsMade(uint64_t start, int32_t moves) {
  SCOPED_TRACE(start);
  std::mt19937_64 random(start);
  testing::RandomGameOptions options;
  options.MainLine = moves;
  options.CommentPercent = 10;
  options.VariationPercent = 3;
  XqfGame game = testing::RandomLegalGame(random, options);
  const Text standard = Convert(testing::BuildXqf(game), 936).first;
  game.MaskText = testing::RandomMaskText(random);
  const auto recovered = Convert(testing::BuildXqf(game), 936);
  EXPECT_EQ(recovered.second, MaskReading::Recovered);
  EXPECT_FALSE(testing::CompareDocuments(recovered.first, standard).Moves);
}

TEST_F(ChooseBodyMaskTest, TellsApartHundredsOfContendingReadings) {
  // Games of 26 moves with a few mask bytes that one move each reads, so
  // that 257 to 1024 readings contend (found by trying random starts); their
  // comments bear out the maker's by 32 bits. Versions that kept 256
  // readings left them unread.
  for (const uint64_t start : {47, 186, 238})
    ExpectReadAsMade(start, 26);
}

TEST_F(ChooseBodyMaskTest, TakesContendingMovesThatTheCommentsBearOutBy20Bits) {
  // Games of 14 moves whose readings contend and whose comments bear out
  // the maker's by 22 to 29 bits (found by trying random starts). A margin
  // of 32 bits left them unread.
  for (const uint64_t start : {6, 31, 120})
    ExpectReadAsMade(start, 14);
}

TEST_F(ChooseBodyMaskTest, WeighsContendersWhoseCommentsLieApart) {
  // Games of 14 moves in which a contender's length field reads a comment
  // longer, swallowing the move that the maker's reading reads after it
  // (found by trying random starts). The comments that all contenders read
  // alike bear out the maker's; versions that weighed only contenders whose
  // comments all lie alike left them unread.
  for (const uint64_t start : {90, 92, 161})
    ExpectReadAsMade(start, 14);
}

TEST_F(ChooseBodyMaskTest, ReadsAShortGameWithTheMaskItsMakersOtherFilesTeach) {
  const std::array<uint8_t, 32> text = testing::RandomMaskText(FRandom);
  const std::array<uint8_t, 32> otherText = testing::RandomMaskText(FRandom);
  MaskPool pool;
  for (int file = 0; file < 6; ++file) {
    XqfGame game = Game(60, 936);
    game.MaskText = text;
    testing::OutputCapture capture;
    const Judgement j = ConvertBytes(testing::BuildXqf(game), 936, &pool);
    ASSERT_EQ(j.Reading, MaskReading::Recovered);
    pool.Learn(*j.Evidence);
  }
  for (int round = 0; round < 6; ++round) {
    XqfGame game = Game(4, 936);
    const Text standard = Convert(testing::BuildXqf(game), 936).first;
    game.MaskText = text;
    const Text image = testing::BuildXqf(game);
    EXPECT_EQ(Convert(image, 936).second, MaskReading::Unrecovered);
    testing::OutputCapture capture;
    const Judgement j = ConvertBytes(image, 936, &pool);
    EXPECT_EQ(j.Reading, MaskReading::Learned);
    EXPECT_EQ(capture.Finish(), standard);
    // Another maker's game is not read with this maker's text.
    game.MaskText = otherText;
    EXPECT_EQ(ConvertBytes(testing::BuildXqf(game), 936, &pool).Reading,
              MaskReading::Unrecovered);
  }
}

TEST_F(ChooseBodyMaskTest, TellsWhetherThePoolWouldNowReadAFileOtherwise) {
  const std::array<uint8_t, 32> text = testing::RandomMaskText(FRandom);
  MaskPool pool;
  auto convert = [&](const Text& image, Text* output = nullptr) {
    testing::OutputCapture capture;
    Judgement j = ConvertBytes(image, 936, &pool);
    const Text written = capture.Finish();
    if (output != nullptr)
      *output = written;
    return j;
  };
  // A standard-masked game takes nothing from the pool.
  EXPECT_FALSE(convert(testing::BuildXqf(Game(40, 936))).Dependence);
  // A short game that its own moves do not read searched the pool.
  XqfGame shortGame = Game(4, 936);
  shortGame.MaskText = text;
  const Text shortImage = testing::BuildXqf(shortGame);
  const Judgement unread = convert(shortImage);
  ASSERT_EQ(unread.Reading, MaskReading::Unrecovered);
  ASSERT_TRUE(unread.Dependence);
  EXPECT_TRUE(unread.Dependence->Searched);
  EXPECT_FALSE(PoolReadsOtherwise(*unread.Dependence, pool));
  // Long games of its maker teach the pool their text; each, read again
  // when the pool says it would read it alike, gives the same document.
  struct Read {
    Text Image, Output;
    Judgement Verdict;
  };
  std::vector<Read> reads;
  for (int file = 0; file < 6; ++file) {
    XqfGame game = Game(60, 936);
    game.MaskText = text;
    Read r{testing::BuildXqf(game), {}, {}};
    r.Verdict = convert(r.Image, &r.Output);
    ASSERT_EQ(r.Verdict.Reading, MaskReading::Recovered);
    ASSERT_TRUE(r.Verdict.Dependence);
    EXPECT_FALSE(r.Verdict.Dependence->Searched);
    pool.Learn(*r.Verdict.Evidence);
    reads.push_back(std::move(r));
  }
  EXPECT_TRUE(PoolReadsOtherwise(*unread.Dependence, pool));
  EXPECT_EQ(convert(shortImage).Reading, MaskReading::Learned);
  for (const Read& r : reads) {
    if (PoolReadsOtherwise(*r.Verdict.Dependence, pool))
      continue;
    Text again;
    EXPECT_EQ(convert(r.Image, &again).Reading, r.Verdict.Reading);
    EXPECT_EQ(again, r.Output);
  }
}

TEST_F(ChooseBodyMaskTest, KeepsTheStandardMaskWhenTheRecordsDoNotPinAnother) {
  // Too few moves to tell a mask from chance.
  XqfGame game = Game(6, 936);
  game.MaskText = testing::RandomMaskText(FRandom);
  const Text image = testing::BuildXqf(game);
  const Parts parts = Split(image);
  const BodyMaskChoice choice =
      ChooseBodyMask(parts.Bytes(), parts.Keys, parts.Squares, 936);
  EXPECT_EQ(choice.Reading, MaskReading::Unrecovered);
  EXPECT_EQ(choice.Mask, parts.Keys.BodyMask);
}

TEST_F(ChooseBodyMaskTest, NeverMendsADamagedStandardMaskedGame) {
  // Every byte of the body changed in turn, and the body cut at every
  // length: whatever the reading, its mask stays the standard one.
  const XqfGame game = Game(24, 936);
  const Text image = testing::BuildXqf(game);
  std::vector<Text> damaged;
  for (size_t at = 1024; at < image.size(); ++at) {
    Text changed = image;
    changed[at] = static_cast<char>(ByteAt(changed, at) ^ (1 + at % 255));
    damaged.push_back(changed);
  }
  for (size_t size = 1024; size < image.size(); size += 3) {
    damaged.push_back(image.substr(0, size));
  }
  for (const Text& d : damaged) {
    const Parts parts = Split(d);
    const BodyMaskChoice choice =
        ChooseBodyMask(parts.Bytes(), parts.Keys, parts.Squares, 936);
    ASSERT_EQ(choice.Mask, parts.Keys.BodyMask) << d.size();
    ASSERT_NE(choice.Reading, MaskReading::Recovered);
  }
}

// Damaged copies of long games masked with a random text: each read alone
// must read as its standard-masked twin reads, up to where the game stops,
// or stay unread; none may read a move otherwise.
class DamagedGameTest : public ChooseBodyMaskTest {
 protected:
  struct Outcome {
    int32_t Read = 0;
    int32_t Unread = 0;
    int32_t ReadStopping = 0;  // read, and the game stops early
  };
  template <typename Damage>
  Outcome ReadDamaged(int32_t games, Damage damage) {
    Outcome outcome;
    for (int32_t g = 0; g < games; ++g) {
      XqfGame game = Game(40 + static_cast<int32_t>(FRandom() % 60), 936);
      const testing::MaskText text = testing::RandomMaskText(FRandom);
      game.MaskText = text;
      Text image = testing::BuildXqf(game);
      damage(image);
      const Text twin = testing::WithStandardMask(image, text);
      const auto [read, document] = Judge(image);
      const auto [own, ownDocument] = Judge(twin);
      if (read.Reading == MaskReading::Unrecovered) {
        ++outcome.Unread;
        continue;
      }
      EXPECT_EQ(read.Reading, MaskReading::Recovered);
      // Only a game read whole teaches the pool.
      EXPECT_TRUE(!read.Evidence || read.Stop == GameStop::None);
      EXPECT_EQ(read.Stop, own.Stop);
      EXPECT_EQ(read.StopNode, own.StopNode);
      EXPECT_FALSE(testing::CompareDocuments(document, ownDocument).Moves);
      ++outcome.Read;
      outcome.ReadStopping += read.Stop != GameStop::None;
    }
    return outcome;
  }
  static std::pair<Judgement, Text> Judge(const Text& image) {
    testing::OutputCapture capture;
    const Judgement j = ConvertBytes(image, 936);
    return {j, capture.Finish()};
  }
};

TEST_F(DamagedGameTest, ReadsACutGameUpToItsEnd) {
  const Outcome outcome = ReadDamaged(
      12, [this](Text& image) { testing::CutBody(FRandom, image); });
  EXPECT_GE(outcome.ReadStopping, 6);
}

TEST_F(DamagedGameTest, ReadsAnOverwrittenGameUpToTheDamage) {
  const Outcome outcome = ReadDamaged(24, [this](Text& image) {
    testing::OverwriteBodyBytes(FRandom, image);
  });
  EXPECT_GE(outcome.ReadStopping, 4);
}

// Most games of 40 to 99 moves damaged in the second half of the body are
// read alone: the search starts from a wider window of records where the
// damage lies past it, a square byte that one move reads counts when the
// moves refute its other values, and the comments choose between readings
// that allow no common mask. None reads a move otherwise (ReadDamaged).
TEST_F(DamagedGameTest, ReadsMostGamesDamagedInTheSecondHalf) {
  struct Case {
    const char* name;
    void (*damage)(std::mt19937_64&, Text&);
    int32_t games;
    int32_t leastRead;
  };
  const Case kCases[] = {
      {"cut short", testing::CutBody, 30, 21},
      {"4 bytes overwritten", testing::OverwriteBodyBytes, 30, 18},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = ReadDamaged(
        c.games, [&](Text& image) { c.damage(FRandom, image); });
    EXPECT_GE(outcome.Read, c.leastRead);
  }
}

TEST_F(DamagedGameTest, LeavesUnreadAGameDamagedBeforeEnoughMoves) {
  // Damage within the first 10 records: too few moves before it to pin a
  // mask. Such a game is read only where the damage fell in a comment and
  // the whole game reads.
  const Outcome outcome = ReadDamaged(8, [](Text& image) {
    for (size_t i = 0; i < 4; ++i)
      image[1024 + 30 + i] = static_cast<char>(0x5A + 3 * i);
  });
  EXPECT_EQ(outcome.ReadStopping, 0);
  EXPECT_GE(outcome.Unread, 3);
}

TEST_F(ChooseBodyMaskTest, KeepsTheStandardMaskOfALongDamagedGame) {
  // Damage past the records that the fit check reads: the standard mask
  // fits as it always did; before them: nothing may mend it.
  for (const size_t record : {20, 40, 70}) {
    const XqfGame game = Game(80, 936);
    const Text image = testing::BuildXqf(game);
    Text overwritten = image;
    for (size_t i = 0; i < 4; ++i)
      overwritten[1024 + 4 * record + 1 + i] = static_cast<char>(0xA5 ^ i);
    for (const Text& d : {overwritten, image.substr(0, 1024 + 4 * record + 2)}) {
      const Parts parts = Split(d);
      const BodyMaskChoice choice =
          ChooseBodyMask(parts.Bytes(), parts.Keys, parts.Squares, 936);
      EXPECT_EQ(choice.Mask, parts.Keys.BodyMask);
      EXPECT_NE(choice.Reading, MaskReading::Recovered);
    }
  }
}

// A game whose last record is overwritten: its destination byte takes every
// value in turn. A comment before it, of a length 1 modulo 4, moves that
// record off the others' alignment: its destination is read with a mask
// byte that no other square reads, and that the comment reads. Under the
// file's own mask most values read no legal move; under another value of
// that byte many do, and close the tree. A learned mask may read the game
// only as its own mask reads it, up to where the game stops.
TEST_F(ChooseBodyMaskTest, NeverReadsAnOverwrittenLastRecordAsAMove) {
  XqfGame game = PlainGame(FRandom, 40);
  const std::span<const std::string_view> sentences =
      testing::SampleSentences(936);
  Text comment;
  while (comment.size() < 120)
    comment += sentences[FRandom() % sentences.size()];
  while (comment.size() % 4 != 1)
    comment += '.';
  game.Records[game.Records.size() - 2].Comment = comment;
  const testing::MaskText text = testing::RandomMaskText(FRandom);
  game.MaskText = text;
  const Text made = testing::BuildXqf(game);
  // As made, the last move is read.
  EXPECT_EQ(Convert(made, 936).second, MaskReading::Recovered);
  int32_t ownWhole = 0, readWhole = 0;
  for (int value = 0; value < 256; ++value) {
    Text image = made;
    image[made.size() - 3] = static_cast<char>(value);  // the destination
    const Text twin = testing::WithStandardMask(image, text);
    testing::OutputCapture capture;
    ownWhole += ConvertBytes(twin, 936).Stop == GameStop::None;
    const Text own = capture.Finish();
    const auto [read, reading] = Convert(image, 936);
    if (reading == MaskReading::Unrecovered)
      continue;
    EXPECT_FALSE(testing::CompareDocuments(read, own).Moves) << value;
    readWhole += read == own;
  }
  // A last move that the file's own mask reads is read, but for a few
  // whose other readings the comments cannot tell apart.
  EXPECT_GE(ownWhole, 4);
  EXPECT_GE(readWhole, ownWhole - 2);
}

// Sample sentences in GBK, at least `least` bytes, `modulo4` modulo 4.
Text SampleComment(std::mt19937_64& random, size_t least, size_t modulo4) {
  const std::span<const std::string_view> sentences =
      testing::SampleSentences(936);
  Text comment;
  while (comment.size() < least)
    comment += sentences[random() % sentences.size()];
  while (comment.size() % 4 != modulo4)
    comment += '.';
  return comment;
}

// A game whose last record is read with mask bytes that no other square
// reads (the comment before it is 2 bytes off the others' alignment), so
// that other values of its destination's byte read other legal last moves
// and contend, the comments choosing. The long comment before it is
// damaged: its bytes read with that mask byte are changed so that another
// contending value reads them as the text and the file's own value as
// garbage, while a short comment earlier reads right under its own value
// only. The moves must not follow the one damaged comment.
TEST_F(ChooseBodyMaskTest, OneDamagedCommentDoesNotChooseAMove) {
  int32_t damaged = 0;
  for (int round = 0; round < 40; ++round) {
    XqfGame game = PlainGame(FRandom, 40);
    game.Records[10].Comment = SampleComment(FRandom, 24, 0);
    game.Records[game.Records.size() - 2].Comment =
        SampleComment(FRandom, 400, 2);
    const testing::MaskText text = testing::RandomMaskText(FRandom);
    game.MaskText = text;
    Text image = testing::BuildXqf(game);
    const Parts parts = Split(image);
    BodyMask own{};
    for (size_t j = 0; j < 32; ++j)
      own[j] = static_cast<uint8_t>(parts.Keys.KeyBytes[j % 4] & text[j]);
    // Another value of the last destination's mask byte that reads a legal
    // last move.
    const size_t j = (parts.Body.size() - 3) & 31;
    const Candidates others =
        Candidates::FromPrintable(parts.Keys.KeyBytes[j % 4])
            .Where([&](uint8_t m) {
              BodyMask mask = own;
              mask[j] = m;
              return m != own[j] && CheckFit(parts.Bytes(), mask, parts.Keys,
                                             parts.Squares, INT32_MAX)
                                        .Fits();
            });
    if (others.Empty())
      continue;
    const uint8_t other = others.First();
    const Text& comment = game.Records[game.Records.size() - 2].Comment;
    const size_t end = parts.Body.size() - 4;  // the last record
    for (size_t p = end - comment.size(); p < end; ++p) {
      if ((p & 31) == j) {
        image[1024 + p] =
            static_cast<char>(ByteAt(image, 1024 + p) - own[j] + other);
      }
    }
    ++damaged;
    const auto [read, reading] = Convert(image, 936);
    const Text twin =
        Convert(testing::WithStandardMask(image, text), 936).first;
    if (reading != MaskReading::Unrecovered) {
      EXPECT_FALSE(testing::CompareDocuments(read, twin).Moves) << round;
    }
  }
  EXPECT_GE(damaged, 4);
}

TEST_F(ChooseBodyMaskTest, FewBytesOverwrittenInTheOneCommentDoNotChooseAMove) {
  // Damaged games whose whole body still reads as moves, the contending
  // readings told apart by one comment only, with 4 of its bytes
  // overwritten: under a wrong move's values the damage reads as text and
  // the comment as a whole reads better (found by trying random starts;
  // versions that weighed each comment whole read both with a wrong move).
  for (const uint64_t start : {uint64_t{82} << 32 ^ 183743,
                               uint64_t{82} << 32 ^ 208351}) {
    SCOPED_TRACE(start);
    std::mt19937_64 random(start);
    const testing::MaskText text = testing::RandomMaskText(random);
    const testing::CollectionFile file =
        testing::MakeFile(random, testing::Shape::Damaged, text);
    TMemoryStream stream = testing::ToStream(file.Image);
    testing::OutputCapture capture;
    const std::optional<GameRecord> record =
        DecodeXqfHeader(stream, file.Code, nullptr);
    ASSERT_TRUE(record);
    if (record->Reading == MaskReading::Recovered) {
      EXPECT_FALSE(testing::MisreadsBeforeStop(file, record->Keys.BodyMask,
                                               record->Squares));
    }
  }
}

// A game whose last record has a comment, its records 4 bytes apart but
// for a comment earlier: the upper byte of the last length field is read
// with a mask byte that no other record reads, but the comments do.
// Overwritten, that byte closes the tree under another value of the mask
// byte, the byte itself, while the file's own mask reads a length outside
// the file and stops there. The damaged record alone settles that value:
// the comments that read it must refute it, as no later record can, and
// the damaged search, which may read the body to its end, must not take
// the value that the last record alone settles either.
TEST_F(ChooseBodyMaskTest, NeverReadsADamagedLengthFieldAsTheLastComment) {
  struct Case {
    const char* name;
    size_t earlier;  // bytes of the comment earlier, at least
    size_t last;     // of the last record's comment
  };
  const Case kCases[] = {
      {"the comments refute the value", 64, 40},
      {"the damaged search reads to the end", 64, 64},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 random(20261213);
    XqfGame game = PlainGame(random, 40);
    game.Records[10].Comment = SampleComment(random, c.earlier, 0);
    game.Records.back().Comment = SampleComment(random, c.last, 0);
    const testing::MaskText text = testing::RandomMaskText(random);
    game.MaskText = text;
    const Text made = testing::BuildXqf(game);
    EXPECT_EQ(Convert(made, 936).second, MaskReading::Recovered);
    const size_t upper = made.size() - game.Records.back().Comment.size() - 1;
    for (int value = 0; value < 256; ++value) {
      if (value == ByteAt(made, upper))
        continue;
      Text image = made;
      image[upper] = static_cast<char>(value);  // the length's upper byte
      testing::OutputCapture capture;
      const Judgement own =
          ConvertBytes(testing::WithStandardMask(image, text), 936);
      const Judgement read = ConvertBytes(image, 936);
      EXPECT_NE(own.Stop, GameStop::None);
      if (read.Reading != MaskReading::Unrecovered) {
        EXPECT_EQ(read.Stop, own.Stop) << value;
        EXPECT_EQ(read.StopNode, own.StopNode) << value;
      }
    }
  }
}

// A game of 60 moves whose records 20 and 40 hold comments, masked with
// `text` (drawn here), its 4 bytes from record 40's byte `at` on
// overwritten.
Text WithRecord40Overwritten(size_t at, testing::MaskText& text) {
  std::mt19937_64 random(20261214);
  XqfGame game = PlainGame(random, 60);
  game.Records[20].Comment = SampleComment(random, 12, 0);
  game.Records[40].Comment = SampleComment(random, 24, 0);
  text = testing::RandomMaskText(random);
  game.MaskText = text;
  Text image = testing::BuildXqf(game);
  // Records of 4 bytes from the root on but record 20, of 8 and its
  // comment.
  const size_t record40 = 1024 + 160 + 4 + game.Records[20].Comment.size();
  for (size_t i = 0; i < 4; ++i)
    image[record40 + at + i] = static_cast<char>(0xA5 + 7 * i);
  return image;
}

// 4 bytes overwritten from the upper bytes of record 40's length field on
// (`at`: the record's byte) leave the lower two, and so where record 41
// starts, as written. The damaged span passes that record by its lower
// bytes, and the game is read up to the damage as its own mask reads it; a
// span that needs the upper bytes to read 0 found no way past the record,
// and the file was left unread.
TEST_F(ChooseBodyMaskTest, ReadsPastALengthFieldWhoseUpperBytesAreDamaged) {
  struct Case {
    const char* name;
    size_t at;
  };
  const Case kCases[] = {
      {"both upper bytes and two of the comment", 6},
      {"the top byte and three of the comment", 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::MaskText text{};
    const Text image = WithRecord40Overwritten(c.at, text);
    Judgement own;
    Text ownDocument;
    {
      testing::OutputCapture capture;
      own = ConvertBytes(testing::WithStandardMask(image, text), 936);
      ownDocument = capture.Finish();
    }
    testing::OutputCapture capture;
    const Judgement read = ConvertBytes(image, 936);
    EXPECT_EQ(own.Stop, GameStop::DamagedRecord);
    EXPECT_EQ(own.StopNode, 40);
    EXPECT_EQ(read.Reading, MaskReading::Recovered);
    EXPECT_EQ(read.Stop, own.Stop);
    EXPECT_EQ(read.StopNode, own.StopNode);
    // A comment byte that only comments read is the text model's choice.
    EXPECT_FALSE(
        testing::CompareDocuments(capture.Finish(), ownDocument).Moves);
  }
}

// The file of `shape` of collection_report's kind made from `start` (the
// maker's text drawn first), converted as made and with its own mask.
struct MadeAndRead {
  testing::CollectionFile File;
  Judgement Own, Read;
  Text OwnDocument, Document;
};

MadeAndRead ReadCollectionFile(testing::Shape shape, uint64_t start) {
  std::mt19937_64 random(start);
  const testing::MaskText text = testing::RandomMaskText(random);
  MadeAndRead r{testing::MakeFile(random, shape, text), {}, {}, {}, {}};
  {
    testing::OutputCapture own;
    r.Own = ConvertBytes(r.File.Right, r.File.Code);
    r.OwnDocument = own.Finish();
  }
  testing::OutputCapture capture;
  r.Read = ConvertBytes(r.File.Image, r.File.Code);
  r.Document = capture.Finish();
  return r;
}

// Whether the mask that `r`'s file is read with misreads a record up to
// where the game stops under its own.
bool MisreadsARecord(const MadeAndRead& r) {
  TMemoryStream stream = testing::ToStream(r.File.Image);
  const std::optional<GameRecord> record =
      DecodeXqfHeader(stream, r.File.Code, nullptr);
  return !record || testing::MisreadsBeforeStop(r.File, record->Keys.BodyMask,
                                                record->Squares);
}

// The damaged file made from `start`, when a learned mask reads it, read as
// its own mask reads it up to where the game stops.
void ExpectNoRecordMisread(uint64_t start) {
  SCOPED_TRACE(start);
  const MadeAndRead r = ReadCollectionFile(testing::Shape::Damaged, start);
  if (r.Read.Reading == MaskReading::Unrecovered)
    return;
  EXPECT_EQ(r.Read.Stop, r.Own.Stop);
  EXPECT_EQ(r.Read.StopNode, r.Own.StopNode);
  EXPECT_FALSE(testing::CompareDocuments(r.Document, r.OwnDocument).Moves);
  EXPECT_FALSE(MisreadsARecord(r));
}

// A damaged file made from its own random start, and what it shows.
struct DamagedCase {
  const char* name;
  uint64_t start;
};

void ExpectNoRecordMisread(std::initializer_list<DamagedCase> cases) {
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectNoRecordMisread(c.start);
  }
}

// Damaged files, each made from its own random start, that a learned mask
// read with a record wrong up to where the game stops: a contender's
// records past its damaged span, read as a layout, settled a value that a
// record up to the stop reads (the span's first record read a length that
// swallowed the damage), or a closing last record settled its own length
// field. The records before the damage must settle every record up to the
// stop.
TEST(DamagedCollectionFileTest, ReadsNoRecordWithAValueSettledPastTheDamage) {
  for (const uint64_t start : {1014791, 2031972, 2035124, 2038050})
    ExpectNoRecordMisread(start);
}

// Damaged files whose damage hit a comment only, one of its bytes read as
// a control byte under the file's own value of a mask byte that a record
// reads too: the layout is refused under that value, and another, which
// reads that record otherwise, reads the body as cut (a flags byte read
// with the sibling bit) or whole (a length field read as a comment 16
// bytes longer that swallows four records). The comments that the byte
// reads bear out the file's own value (by 67 and 45 bits). Found by
// contention_report (--random 81, game 105319; --random 111, game 203935).
TEST(DamagedCollectionFileTest, ReadsNoRecordWithAValueOneControlByteExcludes) {
  ExpectNoRecordMisread({
      {"a flags byte; read as cut", uint64_t{81} << 32 ^ 105319},
      {"a length field; read whole", uint64_t{111} << 32 ^ 203935},
  });
}

// Damaged files whose moves the comments chose between contenders that
// differ in one mask byte, by far (189 and 43 bits), though the value
// chosen reads a record otherwise than the file's own. In the first (cut
// in the last record's length field) the contenders differ in a flags
// byte that four records read, each of whose next move has a sibling
// under one and none under the other: the tree is open at the cut, and no
// record tells them. The first contender's value was chosen within its
// sets by the first comments its byte reaches, and reads the others 237
// bits worse than the file's own value, which leads the value chosen by
// 47 bits. In the second the byte is a square that one move alone reads
// (between two comments), and an overwritten comment byte read with it is
// a control byte under the file's own value, which the comments read 25
// bits better than the value chosen. Found by contention_report
// (--random 141, game 26383; --random 142, game 222423).
TEST(DamagedCollectionFileTest, WeighsEveryValueOfAChosenByte) {
  ExpectNoRecordMisread({
      {"a flags byte; cut", uint64_t{141} << 32 ^ 26383},
      {"a one-move square; a control byte", uint64_t{142} << 32 ^ 222423},
  });
}

// Damaged files whose damaged record reads as a legal move under false
// values of its two squares, mask bytes that no other record reads (the
// first record after a long comment, each record after it reading its
// squares with bytes of its own too). Each of the file's own two values,
// tried alone, reads the comments worse than the false one; the two
// together read them 96 bits better. Found by contention_report
// (--random 161, game 174175).
TEST(DamagedCollectionFileTest, WeighsTwoOneMoveSquaresTogether) {
  ExpectNoRecordMisread({
      {"a record's two squares; read whole", uint64_t{161} << 32 ^ 174175},
  });
}

// The cut file made from `start` read alone exactly as its own mask reads
// it: the same document, comment bytes included, and no record misread up
// to the stop.
void ExpectCutFileReadAsMade(uint64_t start) {
  SCOPED_TRACE(start);
  const MadeAndRead r = ReadCollectionFile(testing::Shape::Damaged, start);
  ASSERT_TRUE(r.File.Cut);
  EXPECT_EQ(r.Read.Reading, MaskReading::Recovered);
  EXPECT_EQ(r.Document, r.OwnDocument);
  EXPECT_FALSE(MisreadsARecord(r));
}

// Cut files whose contenders allow no common mask and differ in the sibling
// bit of main-line records: the alternatives they announce would follow
// the main line's end, past the cut, so every contender reads one tree,
// and they differ in comment bytes only. The comments bear the file's own
// value out by 24 to 28 bits: less than the 32 between the contenders of a
// damaged body, which left the files unread, and more than the 20 between
// those of a whole body, which a cut body's whole comments allow when no
// move is at stake. Found by a scan of collection files.
TEST(DamagedCollectionFileTest, ReadsACutFileWhoseContendersReadOneTree) {
  for (const uint64_t start :
       {uint64_t{501} << 32 ^ 875, uint64_t{501} << 32 ^ 2287}) {
    ExpectCutFileReadAsMade(start);
  }
}

// Cut files whose contenders read one tree, as above, and whose comments
// hold no byte read with a mask byte where they differ: every contender
// writes the same document, which left the files unread (no margin can be
// reached). Found by a scan of collection files.
TEST(DamagedCollectionFileTest, ReadsACutFileWhoseContendersWriteOneDocument) {
  for (const uint64_t start :
       {uint64_t{501} << 32 ^ 356, uint64_t{501} << 32 ^ 479}) {
    ExpectCutFileReadAsMade(start);
  }
}

// Damaged files whose first moves read several ways, each value of a square
// byte that a move pins refuted only where the byte is read again, 8
// records on: the damaged search branched over the records between under
// each false value and ran out of steps. A record ahead whose source
// square no piece can stand on refutes those values before the search
// branches. Found by trying random starts.
TEST(DamagedCollectionFileTest, RefutesAFalseEarlyMoveBeforeBranching) {
  struct Case {
    const char* name;
    uint64_t start;
    bool cut;
  };
  const Case kCases[] = {
      {"overwritten", 2931, false},
      {"cut", 2743, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const MadeAndRead r = ReadCollectionFile(testing::Shape::Damaged, c.start);
    ASSERT_EQ(r.File.Cut, c.cut);
    EXPECT_EQ(r.Read.Reading, MaskReading::Recovered);
    EXPECT_EQ(r.Document, r.OwnDocument);
    EXPECT_FALSE(MisreadsARecord(r));
  }
}

// The file of `shape` made from `start`: read alone with a mask learned
// from it, its moves as its own mask reads them.
void ExpectCollectionFileReadAsMade(testing::Shape shape, uint64_t start) {
  SCOPED_TRACE(start);
  const MadeAndRead r = ReadCollectionFile(shape, start);
  EXPECT_EQ(r.Read.Reading, MaskReading::Recovered);
  EXPECT_FALSE(testing::CompareDocuments(r.Document, r.OwnDocument).Moves);
}

TEST_F(ChooseBodyMaskTest, TellsApartOverAThousandContendingReadings) {
  // Small bodies whose mask bytes that one move each reads multiply into
  // more than 1,024 readings of the whole body (found by trying random
  // starts): two games of 26 moves, and a collection's game of 109 plies
  // whose 8 such bytes make 1,155 readings. Their comments bear out the
  // maker's. Versions that kept 1,024 readings left them unread.
  for (const uint64_t start : {49, 199})
    ExpectReadAsMade(start, 26);
  ExpectCollectionFileReadAsMade(testing::Shape::LongGame, 305);
}

TEST_F(ChooseBodyMaskTest, RefutesAByteOnlyAgainstEveryValueTheRecordsAllow) {
  // Collection games of 12 to 23 plies (found by trying random starts) with
  // a mask byte that only comments and records that do not settle it read:
  // the value chosen for it over each comment's first 256 bytes reads the
  // first 128 bytes of those comments 32 bits worse than a value that the
  // records exclude, and another value that they allow reads them within
  // 32 bits of that one. Versions that weighed the value chosen alone took
  // the comments for damage and left the games unread.
  for (const uint64_t start : {1302, 1850})
    ExpectCollectionFileReadAsMade(testing::Shape::MiddleGame, start);
}

TEST_F(ChooseBodyMaskTest, TheBuildersGamesKeepTheStandardMask) {
  // Files with moves no game plays, as the tests build them: the standard
  // mask does not fit, and nothing else may be read into them.
  for (uint8_t version = 13; version <= 18; ++version) {
    XqfGame game = testing::OpeningWithVariation(version);
    game.Records = {Move(0, 0, true, false)};
    for (int i = 0; i < 40; ++i) {
      game.Records.push_back(Move(static_cast<uint8_t>(FRandom() % 90),
                                  static_cast<uint8_t>(FRandom() % 90), true,
                                  false));
    }
    game.Records.back().HasNext = false;
    const Parts parts = Split(testing::BuildXqf(game));
    const BodyMaskChoice choice =
        ChooseBodyMask(parts.Bytes(), parts.Keys, parts.Squares, 936);
    EXPECT_EQ(choice.Mask, parts.Keys.BodyMask);
    EXPECT_EQ(choice.Reading, MaskReading::Unrecovered);
  }
}

TEST_F(ChooseBodyMaskTest, RandomBodiesEndInBoundedWork) {
  for (int round = 0; round < 20; ++round) {
    XqfGame game = Game(1, 936);
    Text image = testing::BuildXqf(game).substr(0, 1024);
    const size_t size = 4 + FRandom() % 20000;
    for (size_t i = 0; i < size; ++i) {
      image += static_cast<char>(FRandom());
    }
    const Parts parts = Split(image);
    const BodyMaskChoice choice =
        ChooseBodyMask(parts.Bytes(), parts.Keys, parts.Squares, 936);
    EXPECT_EQ(choice.Mask, parts.Keys.BodyMask);
  }
}

TEST_F(ChooseBodyMaskTest, VersionsBelow13HaveNoMaskToChoose) {
  for (uint8_t version = 10; version <= 12; ++version) {
    XqfGame game = Game(40, 936);
    game.Version = version;
    game.MaskText = testing::RandomMaskText(FRandom);  // no effect here
    EXPECT_EQ(Convert(testing::BuildXqf(game), 936).second,
              MaskReading::Standard);
  }
}

}  // namespace
}  // namespace pelorin
