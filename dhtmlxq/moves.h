// The moves of the document: the main line as the movelist tag, one move
// tag per variation, one comment tag per commented node.
#ifndef PELORIN_DHTMLXQ_MOVES_H_
#define PELORIN_DHTMLXQ_MOVES_H_

#include <array>
#include <cstdint>

#include "text/text.h"
#include "xqf/move_tree.h"

namespace pelorin {

// The two characters of a SquareCode in a move: '0' + c / 10, '9' - c % 10,
// with no special form for codes of 90 and above.
std::array<char, 2> MoveDigits(uint8_t code);

// The variation's tag text "DhtmlXQ_move_<parent>_<ply>_<b>]".
Text MoveTagText(int32_t parentBranch, int32_t firstPly, int32_t branch);

// The comment tag's name: "comment<j>" on the main line, else
// "comment<branch>_<ply>".
Text CommentTagName(int32_t node, int32_t branch, int32_t ply);

// Writes the movelist, the move tags and the comment tags of `tree`.
void WriteDocumentMoves(const MoveTree& tree);

}  // namespace pelorin

#endif  // PELORIN_DHTMLXQ_MOVES_H_
