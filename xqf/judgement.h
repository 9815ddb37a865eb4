// What a conversion tells of one file beside its document: how the moves
// were read, where the game stops early and why, and how far it goes. The
// document itself is never changed by it.
#ifndef PELORIN_XQF_JUDGEMENT_H_
#define PELORIN_XQF_JUDGEMENT_H_

#include <cstdint>
#include <optional>

#include "text/text.h"
#include "xqf/body_mask.h"
#include "xqf/move_tree.h"

namespace pelorin {

enum class GameStop : uint8_t {
  None = 0,
  IllegalMove = 1,    // a move that is not legal in its position
  FileEnds = 2,       // the file ends with the game still open
  DamagedRecord = 3,  // a record's comment length lies outside the file
};

struct Judgement {
  bool Converted = false;  // a document was written
  Text Failure;            // when not: why, in plain words
  MaskReading Reading = MaskReading::Standard;
  GameStop Stop = GameStop::None;
  int32_t StopPly = 0;   // the ply of the node where the game stops
  int32_t StopNode = 0;  // that node (record) itself; the root is 0
  int32_t Plies = 0;     // plies of the main line
  int32_t Moves = 0;     // moves read, every line
  // What a learned mask was made of, for the pool: only from a game read
  // whole, as a damaged one may teach wrong.
  std::optional<MaskEvidence> Evidence;
  // Some comment bytes were read with mask bytes that the text model chose:
  // the files given with it may settle them.
  bool CommentsGuessed = false;
  // Given a pool: what the reading took from it, to tell whether the pool
  // as it grows would read the file otherwise (PoolReadsOtherwise).
  std::optional<PoolDependence> Dependence;

  // Whether the document holds the game as it was made, moves and all.
  bool MovesRead() const {
    return Converted && Reading != MaskReading::Unrecovered &&
           Stop == GameStop::None;
  }
};

// The judgement of a game whose header is `record` and whose records read
// into `tree`: each move replayed from the initial position on the rules'
// board, the sides in turn, a variation from its parent's position.
Judgement JudgeGame(const GameRecord& record, const MoveTree& tree);

// The judgement of a file that is no game: `check` is the message of the
// check it failed (xqf/header.h), or the error that stopped the reading;
// `version` is the file's version byte.
Judgement JudgeFailure(std::string_view check, uint8_t version = 0);

// The judgement in plain words, the same on every surface, without a line
// end: "converted", "stops early at ply 12: ...", "not an XQF game file: ...".
Text JudgementLine(const Judgement& judgement);

}  // namespace pelorin

#endif  // PELORIN_XQF_JUDGEMENT_H_
