#include "xqf/mask_search.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "testing/xqf_builder.h"
#include "xqf/keys.h"
#include "xqf/record.h"

namespace pelorin {
namespace {

using testing::Move;
using testing::XqfGame;

// Six plies of six pieces that keep out of each other's way, in records of
// 4 bytes: the squares of no two records are read with one mask byte.
XqfGame PliesApart() {
  XqfGame game;
  game.Version = 18;
  game.Records = {Move(0, 0, true, false),   Move(12, 42, true, false),
                  Move(77, 47, true, false), Move(72, 52, true, false),
                  Move(17, 37, true, false), Move(0, 2, true, false),
                  Move(9, 7, false, false)};
  return game;
}

struct Body {
  XqfKeys Keys;
  Text Bytes;
  MaskedBody View() const {
    return {reinterpret_cast<const uint8_t*>(Bytes.data()),
            static_cast<int32_t>(Bytes.size()),
            static_cast<uint8_t>(Keys.FromKey + kSourceBase),
            static_cast<uint8_t>(Keys.ToKey + kDestinationBase),
            Keys.CommentKey};
  }
};

Body BodyOf(const XqfGame& game) {
  const Text image = testing::BuildXqf(game);
  return {DeriveXqfKeys(reinterpret_cast<const uint8_t*>(image.data()),
                        game.Version),
          image.substr(1024)};
}

// The mask's values, but the destination bytes of the first `open` moves,
// each of which may take any value.
CandidateSets OpenDestinations(const XqfKeys& keys, int32_t open) {
  CandidateSets start;
  for (size_t j = 0; j < 32; ++j)
    start[j] = Candidates::Only(keys.BodyMask[j]);
  for (int32_t move = 1; move <= open; ++move) {
    const auto j = static_cast<size_t>(4 * move + kDestinationAt);
    start[j] = Candidates::Span(0, 127);
  }
  return start;
}

TEST(FindReadingsTest, KeepsHundredsOfReadingsThatOpenBytesMultiply) {
  struct Case {
    int32_t open;
    bool found;
    size_t readings;  // 0: more than 1024, too many to tell apart
  };
  // Each open destination byte reads one move several ways; the readings
  // multiply, up to 1024 of them.
  const Case cases[] = {{0, true, 1},   {1, true, 9},  {3, true, 36},
                        {4, true, 648}, {5, false, 0}, {6, false, 0}};
  const XqfGame game = PliesApart();
  const Body body = BodyOf(game);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open);
    std::vector<GameReading> readings;
    EXPECT_EQ(FindReadings(body.View(), game.Squares,
                           OpenDestinations(body.Keys, c.open), readings),
              c.found);
    if (c.readings == 0) {
      EXPECT_GT(readings.size(), size_t{1024});
      continue;
    }
    EXPECT_EQ(readings.size(), c.readings);
    // The maker's reading is among them.
    const bool made = std::any_of(
        readings.begin(), readings.end(), [&](const GameReading& r) {
          for (size_t j = 0; j < 32; ++j) {
            if (r.Sets[j].Count() != 1 || !r.Sets[j].Has(body.Keys.BodyMask[j]))
              return false;
          }
          return true;
        });
    EXPECT_TRUE(made);
    for (const GameReading& r : readings)
      EXPECT_EQ(r.Moves, 6);
  }
}

}  // namespace
}  // namespace pelorin
