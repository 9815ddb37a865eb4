#include "dhtmlxq/moves.h"

#include <charconv>
#include <string_view>

#include "app/std_out.h"
#include "dhtmlxq/document.h"

namespace pelorin {
namespace {

void AppendNumber(Text& text, int32_t value) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, result.ptr);
}

// Writes the square at `cursor` as two one-byte writes and advances it.
void WriteNextSquare(const MoveTree& tree, int32_t& cursor) {
  const std::array<char, 2> digits = MoveDigits(tree.SquareByte(cursor++));
  WriteOut(digits[0]);
  WriteOut(digits[1]);
}

void WriteMoves(const MoveTree& tree, int32_t& cursor, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    WriteNextSquare(tree, cursor);
    WriteNextSquare(tree, cursor);
  }
}

void WriteComments(const MoveTree& tree) {
  int32_t branch = 0;
  for (int32_t i = 0; i < tree.CommentCount(); ++i) {
    const int32_t node = tree.CommentNode(i);
    // Comments come in node order, so the branch only moves forward.
    while (branch + 1 < tree.BranchCount() &&
           tree.FirstNode(branch + 1) <= node) {
      ++branch;
    }
    const int32_t ply = tree.FirstPly(branch) + (node - tree.FirstNode(branch));
    WriteTag(CommentTagName(node, branch, ply), tree.CommentText(i));
  }
}

}  // namespace

std::array<char, 2> MoveDigits(uint8_t code) {
  return {static_cast<char>(48 + code / 10), static_cast<char>(57 - code % 10)};
}

Text MoveTagText(int32_t parentBranch, int32_t firstPly, int32_t branch) {
  Text text = "DhtmlXQ_move_";
  AppendNumber(text, parentBranch);
  text += '_';
  AppendNumber(text, firstPly);
  text += '_';
  AppendNumber(text, branch);
  text += ']';
  return text;
}

Text CommentTagName(int32_t node, int32_t branch, int32_t ply) {
  Text name = "comment";
  if (branch == 0) {
    AppendNumber(name, node);
  } else {
    AppendNumber(name, branch);
    name += '_';
    AppendNumber(name, ply);
  }
  return name;
}

void WriteDocumentMoves(const MoveTree& tree) {
  if (tree.NodeCount() >= 2) {
    int32_t cursor = 2;  // the root's two squares are not a move
    WriteOut(std::string_view("[DhtmlXQ_movelist]"));
    WriteMoves(tree, cursor, tree.FirstNode(1) - 1);
    WriteOut(std::string_view("[/DhtmlXQ_movelist]\r\n"));
    for (int32_t b = 1; b < tree.BranchCount(); ++b) {
      const Text tag =
          MoveTagText(tree.ParentBranch(b), tree.FirstPly(b), b);
      WriteOut('[', tag);
      WriteMoves(tree, cursor, tree.FirstNode(b + 1) - tree.FirstNode(b));
      WriteOut(std::string_view("[/"), tag, std::string_view("\r\n"));
    }
  }
  WriteComments(tree);
}

}  // namespace pelorin
