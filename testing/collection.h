// Test support: collections of game files as makers put them out, for the
// mask pool's tests and report. A maker's files share one mask text, drawn
// at run time and never kept beyond the making of the files; each file
// comes with its twin masked with the standard text, which reads it as its
// own mask does.
#ifndef PELORIN_TESTING_COLLECTION_H_
#define PELORIN_TESTING_COLLECTION_H_

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "testing/xqf_builder.h"
#include "text/text.h"
#include "xqf/fit_check.h"

namespace pelorin::testing {

using MaskText = std::array<uint8_t, 32>;

// The kinds of file in a collection.
enum class Shape : uint8_t {
  ShortGame,   // a game of 0 to 11 plies
  MiddleGame,  // 12 to 23 plies
  LongGame,    // 24 to 150 plies
  Book,        // long commentary on every move, hundreds of variations
  Puzzle,      // 3 to 12 pieces, 0 to 11 plies
  WebText,     // comments pasted from web pages
  Damaged,     // a game with 4 bytes overwritten, or cut short
};
inline constexpr int32_t kShapeCount = 7;

// The points a puzzle starts from: 3 to 12 pieces (the kings among them) in
// the board's piece order, every piece on a point its kind may stand on,
// the kings in their palaces and not facing each other; off the board 0xFF.
std::array<uint8_t, 32> PuzzlePosition(std::mt19937_64& random);

// A comment as web pages give it: runs of "&nbsp;" and other entities,
// markers such as "[Z1]", moves written out in the text, full-width
// punctuation, CR LF line breaks and leading ideographic spaces, around the
// sample sentences; in GBK for `codePage` 936, Big5 for 950.
Text WebComment(std::mt19937_64& random, CodePage codePage);

// A game of `shape` (Damaged: the undamaged game) with comments in
// `codePage`, masked with the standard text.
XqfGame ShapedGame(std::mt19937_64& random, Shape shape, CodePage codePage);

// Overwrites 4 bytes at a random place in the second half of the body of
// `image` with random bytes.
void OverwriteBodyBytes(std::mt19937_64& random, Text& image);
// Cuts `image` short at a random place in the second half of its body.
void CutBody(std::mt19937_64& random, Text& image);

// `image`, a file of version 1.3 or later masked with `text`, masked with
// the standard text instead: its body bytes as `text`'s mask reads them.
Text WithStandardMask(const Text& image, const MaskText& text);

// The plies of the main line of `game`.
int32_t MainLinePlies(const XqfGame& game);

struct CollectionFile {
  Shape Kind = Shape::LongGame;
  // 0: the collection's maker; 1: another maker; -1: masked with the
  // standard text.
  int32_t Maker = 0;
  CodePage Code = 936;
  int32_t Plies = 0;  // of the main line
  bool Cut = false;   // Damaged: cut short rather than overwritten
  Text Image;         // as its maker wrote it
  Text Right;         // the same file read with its own mask (the twin)
};

// A file of `shape` masked with `text` (the standard text when none).
CollectionFile MakeFile(std::mt19937_64& random, Shape shape,
                        const std::optional<MaskText>& text);

// Whether `mask` reads a record of `file` (a file of version 1.3 or later,
// damaged or not) up to where the game stops under its own mask, that one
// included, otherwise than its own mask: other squares, another flag class
// or another comment length. `squares`: the start position as the file
// holds it.
bool MisreadsBeforeStop(const CollectionFile& file, const BodyMask& mask,
                        const std::array<uint8_t, 32>& squares);

struct CollectionOptions {
  int32_t Files = 100;          // of the collection's maker
  int32_t OtherMakerFiles = 3;  // of another maker's text
  int32_t StandardFiles = 3;    // masked with the standard text
  // The shares of the shapes among the maker's files, in Shape order.
  std::array<int32_t, kShapeCount> Weights = {15, 15, 30, 3, 12, 15, 10};
};

// The files of a collection in a random order: one maker's text shared by
// `Files` files of every shape, a few of another maker, a few masked with
// the standard text.
std::vector<CollectionFile> MakeCollection(std::mt19937_64& random,
                                           const CollectionOptions& options);

}  // namespace pelorin::testing

#endif  // PELORIN_TESTING_COLLECTION_H_
