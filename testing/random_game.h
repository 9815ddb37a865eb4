// Test support: random games of legal moves, as real files hold them, for
// the mask recovery's tests, fuzz corpus and report.
#ifndef PELORIN_TESTING_RANDOM_GAME_H_
#define PELORIN_TESTING_RANDOM_GAME_H_

#include <array>
#include <cstdint>
#include <random>

#include "testing/xqf_builder.h"
#include "text/text.h"

namespace pelorin::testing {

struct RandomGameOptions {
  int32_t MainLine = 40;  // moves of the main line (fewer if a side is stuck)
  // Per move: the chance that it gets an alternative line, and that it
  // carries a comment, in percent.
  int32_t VariationPercent = 3;
  int32_t CommentPercent = 5;
  int32_t LongestVariation = 8;    // moves of an alternative line, at most
  int32_t LongestComment = 6;      // sentences of a comment, at most
  CodePage CommentCodePage = 936;  // comments in GBK, or Big5 with 950
  uint8_t Version = 18;            // 13..18
  // Where the pieces stand before the first move, in the board's piece
  // order; a point of 90 or more leaves the piece off the board.
  std::array<uint8_t, 32> Squares = kStartSquares;
};

// A game of pseudo-legal moves from `options.Squares` with random key
// bytes, random unused record bytes and low flag bits, and comments drawn
// from the sample sentences; the body is masked with the standard text.
XqfGame RandomLegalGame(std::mt19937_64& random,
                        const RandomGameOptions& options);

// 32 random printable ASCII bytes: a mask text no reader knows.
std::array<uint8_t, 32> RandomMaskText(std::mt19937_64& random);

}  // namespace pelorin::testing

#endif  // PELORIN_TESTING_RANDOM_GAME_H_
