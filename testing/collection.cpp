/*
 * Generates test collections of game file images. MakeCollection picks a Shape for each file by
 * weight, and ShapedGame turns it into a random legal game: short, middle or long, a book with
 * heavy commentary, a puzzle from a random position, or one with web-style comments. MakeFile
 * builds the image with the maker's mask text, another maker's or none, and damages some images.
 * Each file also carries Right, the same bytes as the standard mask would write them, from which
 * MisreadsBeforeStop recovers the mask that was really used. Every draw comes from the one
 * mt19937_64 passed in, in a fixed order of calls.
 */
#include "testing/collection.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>

#include "rules/board.h"
#include "testing/comment_samples.h"
#include "testing/random_game.h"
#include "xqf/fit_check.h"
#include "xqf/keys.h"

namespace pelorin::testing {
namespace {

using namespace std::string_view_literals;

// Draws a number in 0..below-1 as the 64-bit output modulo `below`, which must be positive.
int32_t Roll(std::mt19937_64& random, int32_t below) {
  return static_cast<int32_t>(random() % static_cast<uint64_t>(below));
}
// Chance(random, 30) is true when a roll of 100 lands in 0..29, about 30 times in 100.
bool Chance(std::mt19937_64& random, int32_t percent) {
  return Roll(random, 100) < percent;
}
// Shuffles `items` the same way on every standard library.
template <typename T>
void Shuffle(std::mt19937_64& random, std::vector<T>& items) {
  // Walks i down from the size to 2 and swaps item i-1 with one drawn from 0..i-1. The result
  // depends only on mt19937_64's output, which the standard fixes, whereas std::shuffle's use of
  // that output is left to each library.
  for (size_t i = items.size(); i > 1; --i) {
    std::swap(items[i - 1], items[random() % i]);
  }
}

// Each item is equally likely, by index Roll(size); `items` must not be empty.
template <typename Items>
const auto& Pick(std::mt19937_64& random, const Items& items) {
  return items[static_cast<size_t>(
      Roll(random, static_cast<int32_t>(std::size(items))))];
}

// The words of written moves and the full-width marks, in GBK and in Big5.
struct Words {
  std::array<std::string_view, 7> RedPieces;    // 车马炮兵相仕帅
  std::array<std::string_view, 7> BlackPieces;  // 车马炮卒象士将
  std::array<std::string_view, 3> Directions;   // 进退平
  std::array<std::string_view, 2> Ahead;        // 前后
  std::array<std::string_view, 9> Numerals;     // 一..九
  std::array<std::string_view, 9> Digits;       // １..９
  std::string_view Space;                       // the ideographic space
  std::string_view Comma, Stop, Enumeration;    // ，。、
  std::array<std::string_view, 4> Marks;        // ！？：；
  std::string_view OpenParen, CloseParen;       // （）
  std::string_view OpenQuote, CloseQuote;       // “”
};

constexpr Words kGbkWords = {
    {"\xB3\xB5"sv, "\xC2\xED"sv, "\xC5\xDA"sv, "\xB1\xF8"sv, "\xCF\xE0"sv,
     "\xCA\xCB"sv, "\xCB\xA7"sv},
    {"\xB3\xB5"sv, "\xC2\xED"sv, "\xC5\xDA"sv, "\xD7\xE4"sv, "\xCF\xF3"sv,
     "\xCA\xBF"sv, "\xBD\xAB"sv},
    {"\xBD\xF8"sv, "\xCD\xCB"sv, "\xC6\xBD"sv},
    {"\xC7\xB0"sv, "\xBA\xF3"sv},
    {"\xD2\xBB"sv, "\xB6\xFE"sv, "\xC8\xFD"sv, "\xCB\xC4"sv, "\xCE\xE5"sv,
     "\xC1\xF9"sv, "\xC6\xDF"sv, "\xB0\xCB"sv, "\xBE\xC5"sv},
    {"\xA3\xB1"sv, "\xA3\xB2"sv, "\xA3\xB3"sv, "\xA3\xB4"sv, "\xA3\xB5"sv,
     "\xA3\xB6"sv, "\xA3\xB7"sv, "\xA3\xB8"sv, "\xA3\xB9"sv},
    "\xA1\xA1"sv,
    "\xA3\xAC"sv,
    "\xA1\xA3"sv,
    "\xA1\xA2"sv,
    {"\xA3\xA1"sv, "\xA3\xBF"sv, "\xA3\xBA"sv, "\xA3\xBB"sv},
    "\xA3\xA8"sv,
    "\xA3\xA9"sv,
    "\xA1\xB0"sv,
    "\xA1\xB1"sv,
};

constexpr Words kBig5Words = {
    {"\xA8\xAE"sv, "\xB0\xA8"sv, "\xAC\xB6"sv, "\xA7\x4C"sv, "\xAC\xDB"sv,
     "\xA5\x4B"sv, "\xAB\xD3"sv},
    {"\xA8\xAE"sv, "\xB0\xA8"sv, "\xAC\xB6"sv, "\xA8\xF2"sv, "\xB6\x48"sv,
     "\xA4\x68"sv, "\xB1\x4E"sv},
    {"\xB6\x69"sv, "\xB0\x68"sv, "\xA5\xAD"sv},
    {"\xAB\x65"sv, "\xAB\xE1"sv},
    {"\xA4\x40"sv, "\xA4\x47"sv, "\xA4\x54"sv, "\xA5\x7C"sv, "\xA4\xAD"sv,
     "\xA4\xBB"sv, "\xA4\x43"sv, "\xA4\x4B"sv, "\xA4\x45"sv},
    {"\xA2\xB0"sv, "\xA2\xB1"sv, "\xA2\xB2"sv, "\xA2\xB3"sv, "\xA2\xB4"sv,
     "\xA2\xB5"sv, "\xA2\xB6"sv, "\xA2\xB7"sv, "\xA2\xB8"sv},
    "\xA1\x40"sv,
    "\xA1\x41"sv,
    "\xA1\x43"sv,
    "\xA1\x42"sv,
    {"\xA1\x49"sv, "\xA1\x48"sv, "\xA1\x47"sv, "\xA1\x46"sv},
    "\xA1\x5D"sv,
    "\xA1\x5E"sv,
    "\xA1\xA7"sv,
    "\xA1\xA8"sv,
};

// Three of the seven are &nbsp;, so Pick yields it three times in seven.
constexpr std::array<std::string_view, 7> kEntities = {
    "&nbsp;"sv, "&nbsp;"sv, "&nbsp;"sv, "&lt;"sv,
    "&gt;"sv,   "&amp;"sv,  "&quot;"sv};

// Only 950 gets the Big5 words; every other code page, not just 936, gets the GBK words.
const Words& WordsOf(CodePage codePage) {
  return codePage == 950 ? kBig5Words : kGbkWords;
}

Text Sentence(std::mt19937_64& random, CodePage codePage) {
  return Text(Pick(random, SampleSentences(codePage)));
}

// A move written out, as 车六进一 for Red or 马８退６ for Black.
Text WrittenMove(std::mt19937_64& random, const Words& w) {
  // Half the moves are Red's, written with numerals, and half Black's, written with full-width
  // digits. One move in ten names the piece by Ahead instead of by its file.
  const bool red = Chance(random, 50);
  const std::span<const std::string_view> pieces =
      red ? std::span(w.RedPieces) : std::span(w.BlackPieces);
  const std::span<const std::string_view> numbers =
      red ? std::span(w.Numerals) : std::span(w.Digits);
  Text move;
  if (Chance(random, 10)) {
    move += Pick(random, w.Ahead);
    move += Pick(random, pieces);
  } else {
    move += Pick(random, pieces);
    move += Pick(random, numbers);
  }
  move += Pick(random, w.Directions);
  move += Pick(random, numbers);
  return move;
}

// One to four written moves, joined by 、 or ，, numbered now and then.
Text WrittenMoves(std::mt19937_64& random, const Words& w) {
  Text run;
  // One run in five starts with a full-width digit 1..9 and an ASCII period.
  if (Chance(random, 20)) {
    run += w.Digits[static_cast<size_t>(Roll(random, 9))];
    run += ".";
  }
  const int32_t count = 1 + Roll(random, 4);
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0)
      run += Chance(random, 70) ? w.Enumeration : w.Comma;
    run += WrittenMove(random, w);
  }
  // The run ends with the full stop six times in ten and with a comma otherwise.
  run += Chance(random, 60) ? w.Stop : w.Comma;
  return run;
}

Text EntityRun(std::mt19937_64& random) {
  Text run;
  for (int32_t n = 1 + Roll(random, 6); n > 0; --n) {
    run += Pick(random, kEntities);
  }
  return run;
}

// A sample sentence with its closing mark changed, quoted or bracketed.
Text MarkedSentence(std::mt19937_64& random, CodePage codePage,
                    const Words& w) {
  Text s = Sentence(random, codePage);
  // Three forms, equally likely: the sentence ending with one of the four Marks (replacing the
  // full stop when it ends with one), the sentence in full-width quotes, or the sentence in
  // full-width parentheses.
  switch (Roll(random, 3)) {
    case 0:
      if (s.size() >= w.Stop.size() && s.ends_with(w.Stop)) {
        s.resize(s.size() - w.Stop.size());
      }
      s += Pick(random, w.Marks);
      return s;
    case 1:
      return Text(w.OpenQuote) + s + Text(w.CloseQuote);
    default:
      return Text(w.OpenParen) + s + Text(w.CloseParen);
  }
}

void LineBreak(std::mt19937_64& random, const Words& w, Text& text) {
  // One break in four leaves a blank line; six in ten then indent the next line with one or two
  // ideographic spaces.
  text += Chance(random, 25) ? "\r\n\r\n" : "\r\n";
  if (Chance(random, 60)) {
    for (int32_t n = 1 + Roll(random, 2); n > 0; --n)
      text += w.Space;
  }
}

// Sentences, one to `most` of them, with line breaks between some.
Text Commentary(std::mt19937_64& random, CodePage codePage, int32_t most) {
  // Writes 1 + Roll(most) sentences, so 1 to 3 when most is 3; about one joint in seven gets a
  // CRLF and the others run straight on.
  Text text = Sentence(random, codePage);
  for (int32_t n = Roll(random, most); n > 0; --n) {
    if (Chance(random, 15))
      text += "\r\n";
    text += Sentence(random, codePage);
  }
  return text;
}

// Whether a piece of `kind` and `side` may stand on `point`: kings and
// advisors in their palace, elephants on their own half's seven points, pawns
// on their start points or past them.
bool MayStand(PieceKind kind, Side side, int32_t point) {
  const int32_t file = point / 10;
  // The rank is counted from the piece's own side, so Black's point 48 (rank 8) is rank 1 here,
  // and one palace test serves both sides.
  const int32_t rank = side == Side::Red ? point % 10 : 9 - point % 10;
  switch (kind) {
    case PieceKind::King:
      return file >= 3 && file <= 5 && rank <= 2;
    case PieceKind::Advisor:
      // The advisor's points are those with an odd file + rank: (3,0), (5,0), (4,1), (3,2) and
      // (5,2).
      return file >= 3 && file <= 5 && rank <= 2 && (file + rank) % 2 == 1;
    case PieceKind::Elephant:
      // For Red this allows 20, 60, 2, 42, 82, 24 and 64: file and rank even, (file + rank) % 4 ==
      // 2, and rank at most 4.
      return rank <= 4 && rank % 2 == 0 && file % 2 == 0 &&
             (file + rank) % 4 == 2;
    case PieceKind::Pawn:
      // Rank 3 on an even file is a start point and rank 4 the step beyond it; from rank 5, past
      // the river, any file is allowed.
      return rank >= 5 || (rank >= 3 && file % 2 == 0);
    default:
      return true;
  }
}

// Whether the kings, pieces 4 and 20, share a file with nothing between them. The test assumes
// Red's king is on a lower rank than Black's, which MayStand's palaces ensure, and skips off-board
// pieces (90 or more).
bool KingsFace(const std::array<uint8_t, 32>& points) {
  const int32_t red = points[4], black = points[20];
  if (red / 10 != black / 10)
    return false;
  for (size_t i = 0; i < points.size(); ++i) {
    const int32_t p = points[i];
    if (i != 4 && i != 20 && p < 90 && p / 10 == red / 10 &&
        p % 10 > red % 10 && p % 10 < black % 10) {
      return false;
    }
  }
  return true;
}

// Places the kings first, while their palaces are still empty, then 1 to 10 other pieces from a
// shuffled list, each on a free point that MayStand allows. A piece with no such point left stays
// at 0xFF, off the board, like the pieces never chosen.
std::array<uint8_t, 32> TryPuzzlePosition(std::mt19937_64& random) {
  std::array<uint8_t, 32> points;
  points.fill(0xFF);
  std::array<bool, 90> taken{};
  std::vector<int32_t> pieces = {4, 20};
  std::vector<int32_t> others;
  for (int32_t p = 0; p < 32; ++p) {
    if (p != 4 && p != 20)
      others.push_back(p);
  }
  Shuffle(random, others);
  const int32_t extra = 1 + Roll(random, 10);
  pieces.insert(pieces.end(), others.begin(), others.begin() + extra);
  for (const int32_t piece : pieces) {
    std::vector<uint8_t> free;
    for (uint8_t point = 0; point < 90; ++point) {
      if (!taken[point] &&
          MayStand(KindOfPiece(piece), SideOfPiece(piece), point)) {
        free.push_back(point);
      }
    }
    if (free.empty())
      continue;
    const uint8_t point = Pick(random, free);
    points[static_cast<size_t>(piece)] = point;
    taken[point] = true;
  }
  return points;
}

// Defaults that each shape may override: variations at 0..7 percent, comments at 0..14 percent in
// `codePage`, and a Version from 13 to 18.
RandomGameOptions BaseOptions(std::mt19937_64& random, CodePage codePage) {
  RandomGameOptions o;
  o.VariationPercent = Roll(random, 8);
  o.CommentPercent = Roll(random, 15);
  o.CommentCodePage = codePage;
  o.Version = static_cast<uint8_t>(13 + Roll(random, 6));
  return o;
}

// A game with long commentary on almost every move and a few hundred to a
// few thousand short variations; the comments fill 90 % to 97 % of the body
// and the file stays within 256 KB.
XqfGame Book(std::mt19937_64& random, CodePage codePage) {
  // Room for the body: 256 KB less the header and a last sentence.
  constexpr int64_t kMostBytes = 256 * 1024 - 1024 - 256;
  // Each pass draws a new game; a game that cannot carry enough commentary is thrown away and the
  // loop tries again.
  for (;;) {
    RandomGameOptions o = BaseOptions(random, codePage);
    o.MainLine = 30 + Roll(random, 100);
    o.VariationPercent = 60 + Roll(random, 35);
    o.LongestVariation = 1 + Roll(random, 4);
    o.CommentPercent = 0;
    XqfGame game = RandomLegalGame(random, o);
    // Records with a comment take 8 bytes.
    const auto recordBytes = static_cast<int64_t>(game.Records.size()) * 8;
    // The share runs from 0.90 to 0.96993 in steps of 0.00007, and share / (1 - share) is the
    // number of comment bytes per record byte. At 0.90 a game of 1,000 records (8,000 bytes) aims
    // for 72,000 comment bytes.
    const double share = 0.90 + 0.07 * Roll(random, 1000) / 1000.0;
    const auto target =
        std::min(static_cast<int64_t>(static_cast<double>(recordBytes) * share /
                                      (1 - share)),
                 kMostBytes - recordBytes);
    int32_t variations = 0;
    for (const XqfRecord& r : game.Records)
      variations += r.HasSibling;
    // Because of the cap, the target falls below nine times the record bytes once those pass
    // 26,086, that is above 3,260 records.
    if (target < recordBytes * 9 || variations < 100)
      continue;  // too many records to fit, or too few variations
    int64_t comments = 0;
    for (XqfRecord& r : game.Records) {
      if (Chance(random, 95))
        r.Comment = Sentence(random, codePage);
      comments += static_cast<int64_t>(r.Comment.size());
    }
    // The rest goes to moves drawn at random, the root drawn as often as
    // all the others together: long commentary, some of it longer still.
    const auto size = static_cast<int32_t>(game.Records.size());
    // The loop stops at the first sentence that reaches the target, so the total can overshoot by
    // one sentence and a CRLF.
    while (comments < target) {
      // One draw in ten goes to record 0; the other draws go to any record, record 0 included.
      const int32_t at = Chance(random, 10) ? 0 : Roll(random, size);
      Text& comment = game.Records[static_cast<size_t>(at)].Comment;
      const size_t before = comment.size();
      if (!comment.empty() && Chance(random, 15))
        comment += "\r\n";
      comment += Sentence(random, codePage);
      comments += static_cast<int64_t>(comment.size() - before);
    }
    return game;
  }
}

// A puzzle starts from PuzzlePosition with 0 to 11 main-line plies, variations at up to 19 percent
// and LongestVariation 4; half the time the root gets 1 to 3 sentences.
XqfGame Puzzle(std::mt19937_64& random, CodePage codePage) {
  RandomGameOptions o = BaseOptions(random, codePage);
  o.Squares = PuzzlePosition(random);
  o.MainLine = Roll(random, 12);
  o.VariationPercent = Roll(random, 20);
  o.LongestVariation = 4;
  XqfGame game = RandomLegalGame(random, o);
  if (Chance(random, 50)) {
    game.Records[0].Comment = Commentary(random, codePage, 3);
  }
  return game;
}

// BaseOptions' comments are turned off; instead each record gets a WebComment at one game-wide
// rate of 10 to 69 percent, and six times in ten the root's comment is then replaced by a new one.
XqfGame WebTextGame(std::mt19937_64& random, CodePage codePage) {
  RandomGameOptions o = BaseOptions(random, codePage);
  o.MainLine = 12 + Roll(random, 90);
  o.CommentPercent = 0;
  XqfGame game = RandomLegalGame(random, o);
  const int32_t percent = 10 + Roll(random, 60);
  for (XqfRecord& r : game.Records) {
    if (Chance(random, percent))
      r.Comment = WebComment(random, codePage);
  }
  if (Chance(random, 60))
    game.Records[0].Comment = WebComment(random, codePage);
  return game;
}

}  // namespace

// Redraws whole positions until the kings do not face each other on an open file.
std::array<uint8_t, 32> PuzzlePosition(std::mt19937_64& random) {
  for (;;) {
    const std::array<uint8_t, 32> points = TryPuzzlePosition(random);
    if (!KingsFace(points))
      return points;
  }
}

// Joins 1 to 8 parts, chosen by a roll of 100: 35 for a sample sentence, 20 for written moves, 12
// for entities, 10 for a [Z1]..[Z12] tag, 10 for a marked sentence and 13 for a line break.
Text WebComment(std::mt19937_64& random, CodePage codePage) {
  const Words& w = WordsOf(codePage);
  Text text;
  if (Chance(random, 50)) {
    for (int32_t n = 1 + Roll(random, 3); n > 0; --n)
      text += w.Space;
  }
  for (int32_t part = 1 + Roll(random, 8); part > 0; --part) {
    const int32_t kind = Roll(random, 100);
    if (kind < 35) {
      text += Sentence(random, codePage);
    } else if (kind < 55) {
      text += WrittenMoves(random, w);
    } else if (kind < 67) {
      text += EntityRun(random);
    } else if (kind < 77) {
      text += "[Z" + std::to_string(1 + Roll(random, 12)) + "]";
    } else if (kind < 87) {
      text += MarkedSentence(random, codePage, w);
    } else {
      LineBreak(random, w, text);
    }
  }
  if (Chance(random, 20))
    text += "\r\n";
  return text;
}

// Short games get 0 to 11 main-line plies, middle games 12 to 23, and long and damaged games 24 to
// 150; MakeFile does the damage later, on the built image. Book, Puzzle and WebText do not use `o`
// and set up their own options.
XqfGame ShapedGame(std::mt19937_64& random, Shape shape, CodePage codePage) {
  RandomGameOptions o = BaseOptions(random, codePage);
  switch (shape) {
    case Shape::ShortGame:
      o.MainLine = Roll(random, 12);
      break;
    case Shape::MiddleGame:
      o.MainLine = 12 + Roll(random, 12);
      break;
    case Shape::LongGame:
    case Shape::Damaged:
      o.MainLine = 24 + Roll(random, 127);
      break;
    case Shape::Book:
      return Book(random, codePage);
    case Shape::Puzzle:
      return Puzzle(random, codePage);
    case Shape::WebText:
      return WebTextGame(random, codePage);
  }
  return RandomLegalGame(random, o);
}

// Writes four random bytes into the second half of the body. With body = 9, half is 4 and `at`
// runs from kBodyOffset + 4 to kBodyOffset + 5, so the last byte written is at most the image's
// last; the 8-byte minimum keeps body - half - 3 at 1 or more.
void OverwriteBodyBytes(std::mt19937_64& random, Text& image) {
  if (image.size() < size_t{kBodyOffset} + 8)
    return;
  const size_t body = image.size() - kBodyOffset;
  const size_t half = body / 2;
  const size_t at = kBodyOffset + half + random() % (body - half - 3);
  for (size_t i = 0; i < 4; ++i)
    image[at + i] = static_cast<char>(random());
}

// Keeps the header and at least the first half of the body, and always drops at least the last
// byte: with body = 10 the new length runs from kBodyOffset + 5 to kBodyOffset + 9.
void CutBody(std::mt19937_64& random, Text& image) {
  if (image.size() < size_t{kBodyOffset} + 2)
    return;
  const size_t body = image.size() - kBodyOffset;
  const size_t half = body / 2;
  image.resize(kBodyOffset + half + random() % (body - half));
}

// Rewrites each body byte by subtracting KeyBytes[j % 4] & text[j] and adding BodyMask[j], both
// modulo 256, where j is the byte's place in a 32-byte cycle starting at kBodyOffset. The keys
// come from the image's own header, and only the body changes; an image with no body is returned
// as it is.
Text WithStandardMask(const Text& image, const MaskText& text) {
  if (image.size() <= size_t{kBodyOffset})
    return image;
  const auto* header = reinterpret_cast<const uint8_t*>(image.data());
  const XqfKeys keys = DeriveXqfKeys(header, header[2]);
  Text out = image;
  for (size_t i = kBodyOffset; i < out.size(); ++i) {
    const size_t j = (i - kBodyOffset) % 32;
    const auto mask = static_cast<uint8_t>(keys.KeyBytes[j % 4] & text[j]);
    out[i] = static_cast<char>(static_cast<uint8_t>(out[i]) - mask +
                               keys.BodyMask[j]);
  }
  return out;
}

// Counts records from the first while HasNext is set: if records 0..4 have HasNext and record 5
// does not, the result is 5.
int32_t MainLinePlies(const XqfGame& game) {
  int32_t plies = 0;
  while (static_cast<size_t>(plies) < game.Records.size() &&
         game.Records[static_cast<size_t>(plies)].HasNext) {
    ++plies;
  }
  return plies;
}

// The game is made in 936 or 950 with even odds, and its plies are counted before the mask text is
// attached and the image built. A Damaged image is either cut or overwritten, with even odds.
// Right is computed after the damage, so it differs from Image only in the masking, and it is
// Image itself when `text` is empty.
CollectionFile MakeFile(std::mt19937_64& random, Shape shape,
                        const std::optional<MaskText>& text) {
  CollectionFile file;
  file.Kind = shape;
  file.Maker = text ? 0 : -1;
  file.Code = Chance(random, 50) ? 936 : 950;
  XqfGame game = ShapedGame(random, shape, file.Code);
  file.Plies = MainLinePlies(game);
  game.MaskText = text;
  file.Image = BuildXqf(game);
  if (shape == Shape::Damaged) {
    file.Cut = Chance(random, 50);
    if (file.Cut) {
      CutBody(random, file.Image);
    } else {
      OverwriteBodyBytes(random, file.Image);
    }
  }
  file.Right = text ? WithStandardMask(file.Image, *text) : file.Image;
  return file;
}

// Weights are indexed by the Shape value. A roll in 0..total-1 subtracts each weight it passes:
// with weights 3, 1, 2, a roll of 4 passes shape 0 (leaving 1) and shape 1 (leaving 0), then picks
// shape 2.
std::vector<CollectionFile> MakeCollection(std::mt19937_64& random,
                                           const CollectionOptions& options) {
  int32_t total = 0;
  for (const int32_t weight : options.Weights)
    total += weight;
  const auto pickShape = [&] {
    int32_t roll = Roll(random, total);
    int32_t shape = 0;
    while (roll >= options.Weights[static_cast<size_t>(shape)]) {
      roll -= options.Weights[static_cast<size_t>(shape)];
      ++shape;
    }
    return static_cast<Shape>(shape);
  };
  std::vector<CollectionFile> files;
  {
    // The texts live for the making of the files only.
    const MaskText maker = RandomMaskText(random);
    const MaskText other = RandomMaskText(random);
    for (int32_t i = 0; i < options.Files; ++i) {
      files.push_back(MakeFile(random, pickShape(), maker));
    }
    // Files made with `maker` keep Maker 0 from MakeFile; files made with `other` are set to 1,
    // and standard files have -1.
    for (int32_t i = 0; i < options.OtherMakerFiles; ++i) {
      files.push_back(MakeFile(random, pickShape(), other));
      files.back().Maker = 1;
    }
  }
  for (int32_t i = 0; i < options.StandardFiles; ++i) {
    files.push_back(MakeFile(random, pickShape(), std::nullopt));
  }
  // The final shuffle mixes the makers and shapes, which would otherwise come in make order.
  Shuffle(random, files);
  return files;
}

// Recovers the mask each of the first 32 body places was really built with. Since Right came from
// Image by WithStandardMask, image - right + BodyMask gives KeyBytes[j % 4] & text[j] for masked
// files and BodyMask[j] for standard ones. Places beyond a short image keep BodyMask. Each place
// may then take either that byte or `mask`'s, and the result is true when CheckFit over the whole
// body does not report the file Alike under those sets.
bool MisreadsBeforeStop(const CollectionFile& file, const BodyMask& mask,
                        const std::array<uint8_t, 32>& squares) {
  const auto* image = reinterpret_cast<const uint8_t*>(file.Image.data());
  const auto* right = reinterpret_cast<const uint8_t*>(file.Right.data());
  if (file.Image.size() <= size_t{kBodyOffset})
    return false;
  const XqfKeys keys = DeriveXqfKeys(image, image[2]);
  BodyMask own = keys.BodyMask;
  CandidateSets both;
  for (size_t j = 0; j < 32; ++j) {
    const size_t i = kBodyOffset + j;
    if (i < file.Image.size()) {
      own[j] = static_cast<uint8_t>(image[i] - right[i] + keys.BodyMask[j]);
    }
    both[j] = Candidates::Only(own[j]);
    both[j].Add(mask[j]);
  }
  const std::span<const uint8_t> body(image + kBodyOffset,
                                      file.Image.size() - kBodyOffset);
  return !CheckFit(body, own, keys, squares, INT32_MAX, nullptr, &both).Alike;
}

}  // namespace pelorin::testing
