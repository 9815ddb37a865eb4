#include "xqf/judgement.h"

#include <optional>

#include <gtest/gtest.h>

#include "platform/std_out.h"
#include "testing/output_capture.h"
#include "testing/xqf_builder.h"
#include "xqf/header.h"
#include "xqf/move_tree.h"

namespace pelorin {
namespace {

using testing::Move;
using testing::XqfGame;

// The judgement of the game `image` holds, as the reader decodes it.
Judgement JudgeImage(const Text& image) {
  testing::OutputCapture capture;
  TMemoryStream file = testing::ToStream(image);
  const std::optional<GameRecord> record = DecodeXqfHeader(file, 936);
  if (!record)
    return {};
  const MoveTree tree = ReadMoveTree(file, *record, 936);
  return JudgeGame(*record, tree);
}

TEST(JudgeGameTest, AlternativeToTheRootIsAnIllegalMove) {
  // Records as a body read with the wrong mask gives them: the root has a
  // sibling, so a line starts before the first ply.
  for (const int version : {10, 18}) {
    SCOPED_TRACE(version);
    XqfGame game;
    game.Version = static_cast<uint8_t>(version);
    game.Records = {Move(0, 0, false, true), Move(12, 42, true, false),
                    Move(19, 27, false, false)};
    const Judgement judgement = JudgeImage(testing::BuildXqf(game));
    EXPECT_TRUE(judgement.Converted);
    EXPECT_FALSE(judgement.MovesRead());
  }
}

}  // namespace
}  // namespace pelorin
