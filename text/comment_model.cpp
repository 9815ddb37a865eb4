#include "text/comment_model.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace pelorin {
namespace {

// kGbk* and kBig5*: per code page a grid of character costs over lead x
// trail byte, the costs of the bytes 0x00..0x7F, and the pair bonuses in
// hash buckets (see text/make_comment_model.py, which writes the file).
#include "text/comment_model_table.inc"

// Costs past anything the text shows, in 1/16 bit: a control byte, a byte
// that cannot stand where it stands (a lead byte without its trail, a high
// byte that leads nothing), and a well-formed pair that is no character.
constexpr int32_t kControlCost = 32 * kCommentScorePerBit;
constexpr int32_t kBrokenCost = 32 * kCommentScorePerBit;
constexpr int32_t kUndefinedCost = 24 * kCommentScorePerBit;
// The table's costs are in 1/8 bit, its pair bonuses in half bits.
constexpr int32_t kTableCostScale = kCommentScorePerBit / 8;
constexpr int32_t kPairBonusScale = kCommentScorePerBit / 2;
// No symbol: the previous one was broken or there was none.
constexpr uint32_t kNoSymbol = 0;

struct Model {
  uint8_t LeadFirst;
  uint8_t LeadLast;
  // Trail byte to its column in the grid, 0xFF for no trail byte.
  std::array<uint8_t, 256> TrailColumn;
  int32_t TrailCount;
  const uint8_t* Grid;
  const uint8_t* Ascii;
  const uint16_t* PairStarts;
  const uint16_t* Pairs;
};

// The grid column of every byte in the inclusive trail `ranges`, numbered in
// order, and 0xFF for every other byte. The ranges are the code pages' own
// (text/code_page.cpp), as are the lead bytes below.
template <size_t N>
constexpr std::array<uint8_t, 256> TrailColumns(
    const std::array<std::array<uint8_t, 2>, N>& ranges) {
  std::array<uint8_t, 256> columns{};
  columns.fill(0xFF);
  uint8_t next = 0;
  for (const auto& range : ranges) {
    for (int b = range[0]; b <= range[1]; ++b) {
      columns[static_cast<size_t>(b)] = next++;
    }
  }
  return columns;
}

constexpr std::array<std::array<uint8_t, 2>, 2> kGbkTrails{
    {{0x40, 0x7E}, {0x80, 0xFE}}};
constexpr std::array<std::array<uint8_t, 2>, 2> kBig5Trails{
    {{0x40, 0x7E}, {0xA1, 0xFE}}};

constexpr Model kGbk{.LeadFirst = 0x81,
                     .LeadLast = 0xFE,
                     .TrailColumn = TrailColumns(kGbkTrails),
                     .TrailCount = 190,
                     .Grid = kGbkGrid,
                     .Ascii = kGbkAscii,
                     .PairStarts = kGbkPairStarts,
                     .Pairs = kGbkPairs};
constexpr Model kBig5{.LeadFirst = 0xA1,
                      .LeadLast = 0xF9,
                      .TrailColumn = TrailColumns(kBig5Trails),
                      .TrailCount = 157,
                      .Grid = kBig5Grid,
                      .Ascii = kBig5Ascii,
                      .PairStarts = kBig5PairStarts,
                      .Pairs = kBig5Pairs};
static_assert(sizeof(kGbkGrid) == (0xFE - 0x81 + 1) * 190);
static_assert(sizeof(kBig5Grid) == (0xF9 - 0xA1 + 1) * 157);

// Mixes the bits of a pair's key into its bucket and fingerprint, as the
// generator's Fmix32 does.
uint32_t Mix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

// The bonus, in 1/16 bit, for `second` following `first`; 0 for a pair the
// table does not hold (or one whose 12-bit fingerprint it shares).
int32_t PairBonus(const Model& model, uint32_t first, uint32_t second) {
  const uint32_t h = Mix(first << 16 | second);
  const uint32_t bucket = h >> (32 - kPairBucketBits);
  const uint32_t fingerprint = h & 0xFFF;
  for (uint32_t k = model.PairStarts[bucket]; k < model.PairStarts[bucket + 1];
       ++k) {
    const uint32_t entry = model.Pairs[k];
    if (entry >> 4 == fingerprint) {
      return static_cast<int32_t>(entry & 0xF) * kPairBonusScale;
    }
    if (entry >> 4 > fingerprint) break;  // sorted within the bucket
  }
  return 0;
}

}  // namespace

int32_t CommentScore(std::string_view text, CodePage codePage) {
  const Model& model = codePage == 950 ? kBig5 : kGbk;
  // At most 32 bits of cost and 7.5 bits of bonus per byte: int64_t cannot
  // overflow on any text that fits in memory.
  int64_t score = 0;
  uint32_t previous = kNoSymbol;
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = ByteAt(text, i);
    uint32_t symbol = kNoSymbol;
    int32_t cost = kBrokenCost;
    if (b < 0x80) {
      const int32_t ascii = model.Ascii[b];
      cost = ascii == 0 ? kControlCost : ascii * kTableCostScale;
      if (ascii != 0) symbol = b;
      ++i;
    } else if (b >= model.LeadFirst && b <= model.LeadLast &&
               i + 1 < text.size() &&
               model.TrailColumn[ByteAt(text, i + 1)] != 0xFF) {
      const uint8_t trail = ByteAt(text, i + 1);
      const int32_t cell =
          model.Grid[static_cast<size_t>(b - model.LeadFirst) *
                         static_cast<size_t>(model.TrailCount) +
                     model.TrailColumn[trail]];
      cost = cell == 0 ? kUndefinedCost : cell * kTableCostScale;
      if (cell != 0) symbol = uint32_t{b} << 8 | trail;
      i += 2;
    } else {
      ++i;  // a lone lead byte, or a high byte that leads nothing
    }
    score -= cost;
    if (previous != kNoSymbol && symbol != kNoSymbol) {
      score += PairBonus(model, previous, symbol);
    }
    previous = symbol;
  }
  return static_cast<int32_t>(
      std::clamp<int64_t>(score, std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max()));
}

}  // namespace pelorin
