#include "dhtmlxq/moves.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/std_out.h"
#include "dhtmlxq/document.h"

namespace pelorin {
namespace {

// "0000" to "9999" back to back, and a few bytes to spare after the last.
struct FourDigitTable {
  char Digits[4 * 10000 + 4];
};
constexpr FourDigitTable kFourDigits = [] {
  FourDigitTable table{};
  for (int n = 0; n < 10000; ++n) {
    table.Digits[4 * n] = static_cast<char>('0' + n / 1000);
    table.Digits[4 * n + 1] = static_cast<char>('0' + n / 100 % 10);
    table.Digits[4 * n + 2] = static_cast<char>('0' + n / 10 % 10);
    table.Digits[4 * n + 3] = static_cast<char>('0' + n % 10);
  }
  return table;
}();

// Writes `n` (below 10000) without leading zeros at `to`, and may overwrite
// up to 3 bytes after them; returns the end.
inline char* FormatBelow10000(char* to, uint32_t n) {
  const size_t digits = 1 + static_cast<size_t>(n >= 10) +
                        static_cast<size_t>(n >= 100) +
                        static_cast<size_t>(n >= 1000);
  std::memcpy(to, kFourDigits.Digits + 4 * n + (4 - digits), 4);
  return to + digits;
}

// Writes `value` in decimal at `to`, without leading zeros, a negative value
// with its minus sign; returns the end. Up to 3 bytes after the end may be
// overwritten as well, so the caller leaves that much room.
char* FormatDecimal(char* to, int32_t value) {
  uint32_t rest = value < 0 ? 0u - static_cast<uint32_t>(value)
                            : static_cast<uint32_t>(value);
  if (value < 0) *to++ = '-';
  if (rest < 10000) return FormatBelow10000(to, rest);
  if (rest < 100000000) {
    to = FormatBelow10000(to, rest / 10000);
    std::memcpy(to, kFourDigits.Digits + 4 * (rest % 10000), 4);
    return to + 4;
  }
  // Ten or nine digits: the first one or two, then two groups of four.
  const uint32_t head = rest / 100000000;
  rest %= 100000000;
  to = FormatBelow10000(to, head);
  std::memcpy(to, kFourDigits.Digits + 4 * (rest / 10000), 4);
  std::memcpy(to + 4, kFourDigits.Digits + 4 * (rest % 10000), 4);
  return to + 8;
}

// A tag text or name formatted in place, without a heap allocation, from
// byte strings, single bytes and up to three numbers (at most 11 characters
// each). The end is kept in a local: a char store may alias a member.
class TagText {
 public:
  template <typename... Parts>
  explicit TagText(const Parts&... parts) {
    char* end = FBytes;
    ((end = Put(end, parts)), ...);
    FLength = static_cast<size_t>(end - FBytes);
  }
  std::string_view View() const { return {FBytes, FLength}; }

  // The text that `format` writes at the place it is given, returning the
  // end.
  template <typename Format>
  static TagText Formatted(Format format) {
    TagText text;
    text.FLength = static_cast<size_t>(format(text.FBytes) - text.FBytes);
    return text;
  }

 private:
  static char* Put(char* to, std::string_view bytes) {
    std::memcpy(to, bytes.data(), bytes.size());
    return to + bytes.size();
  }
  static char* Put(char* to, char byte) {
    *to = byte;
    return to + 1;
  }
  static char* Put(char* to, int32_t value) { return FormatDecimal(to, value); }

  char FBytes[64];
  size_t FLength = 0;
};

// The longest T(b): the prefix, three numbers of up to 11 characters, two
// underscores and "]".
constexpr size_t kMaxTagLength = 13 + 3 * 11 + 2 + 1;

// Formats T(b), "DhtmlXQ_move_<parent>_<ply>_<b>]", at `to`; returns the
// end.
char* FormatMoveTag(char* to, int32_t parentBranch, int32_t firstPly,
                    int32_t branch) {
  std::memcpy(to, "DhtmlXQ_move_", 13);
  to = FormatDecimal(to + 13, parentBranch);
  *to++ = '_';
  to = FormatDecimal(to, firstPly);
  *to++ = '_';
  to = FormatDecimal(to, branch);
  *to++ = ']';
  return to;
}

TagText MoveTag(int32_t parentBranch, int32_t firstPly, int32_t branch) {
  return TagText::Formatted([&](char* to) {
    return FormatMoveTag(to, parentBranch, firstPly, branch);
  });
}

TagText CommentTag(int32_t node, int32_t branch, int32_t ply) {
  const std::string_view prefix = "comment";
  if (branch == 0) return TagText(prefix, node);
  return TagText(prefix, branch, '_', ply);
}

constexpr std::array<char, 2> Digits(uint8_t code) {
  return {static_cast<char>(48 + code / 10), static_cast<char>(57 - code % 10)};
}

constexpr auto kDigitTable = [] {
  std::array<std::array<char, 2>, 256> table{};
  for (size_t c = 0; c < table.size(); ++c) {
    table[c] = Digits(static_cast<uint8_t>(c));
  }
  return table;
}();

// Walks the node data in node order from node 1 on, the root's squares not
// being a move: the squares of the nodes up to the next commented one lie
// back to back, and that node's comment follows its squares.
class SquareWalk {
 public:
  explicit SquareWalk(const MoveTree& tree) : FTree(tree) {
    if (tree.NodeCount() >= 2) FOffset = tree.SquaresOffset(1);
    if (tree.CommentCount() > 0 && tree.CommentNode(0) == 0) FNext = 1;
    FindRunEnd();
  }

  // How many nodes from the walk's one on have their squares back to back.
  int32_t Run() const { return FRunEnd - FNode; }
  int32_t Offset() const { return FOffset; }
  const uint8_t* Squares() const { return FTree.NodeData() + FOffset; }

  // Moves past `count` nodes, at most Run().
  void Advance(int32_t count) {
    FNode += count;
    FOffset += 2 * count;
    if (FNode == FRunEnd) {
      FOffset = FTree.CommentEnd(FNext++);
      FindRunEnd();
    }
  }

 private:
  void FindRunEnd() {
    FRunEnd = FNext < FTree.CommentCount() ? FTree.CommentNode(FNext) + 1
                                            : INT32_MAX;
  }

  const MoveTree& FTree;
  int32_t FNode = 1;
  int32_t FOffset = 0;
  int32_t FNext = 0;  // the next comment entry the walk comes to
  int32_t FRunEnd = INT32_MAX;
};

// Writes the `count` moves at `squares`, each character a one-byte write of
// its own. The moves that fit in the buffer are formatted into it; the move
// that fills it goes through WriteOutEachByte, which writes the buffer out.
void WriteSquares(const uint8_t* squares, int32_t count) {
  size_t left = static_cast<size_t>(count);
  while (left > 0) {
    const std::span<uint8_t> room = EachByteRoom();
    const size_t fitting = std::min(left, room.size() / 4);
    uint8_t* to = room.data();
    for (size_t i = 0; i < 2 * fitting; ++i, to += 2) {
      std::memcpy(to, kDigitTable[squares[i]].data(), 2);
    }
    CommitEachByte(4 * fitting);
    squares += 2 * fitting;
    left -= fitting;
    if (left == 0) break;
    char move[4];
    std::memcpy(move, kDigitTable[squares[0]].data(), 2);
    std::memcpy(move + 2, kDigitTable[squares[1]].data(), 2);
    WriteOutEachByte(std::string_view(move, sizeof move));
    squares += 2;
    --left;
  }
}

// Writes `count` moves from the walk's node on, and moves past them.
void WriteMoves(SquareWalk& walk, int32_t count) {
  while (count > 0) {
    const int32_t run = std::min(count, walk.Run());
    WriteSquares(walk.Squares(), run);
    walk.Advance(run);
    count -= run;
  }
}

// Writes branch `b`'s line: "[" and T(b) as one WriteOut, every character
// of every move as one, "[/", T(b) and CR LF as one. A line no longer than
// the output buffer, the common case, is formatted into it in one go.
void WriteVariation(const MoveTree& tree, int32_t b, SquareWalk& walk) {
  const int32_t parentBranch = tree.ParentBranch(b);
  const int32_t firstPly = tree.FirstPly(b);
  const int32_t count = tree.FirstNode(b + 1) - tree.FirstNode(b);
  if (uint8_t* const room = FormatRoom();
      room != nullptr && count >= 0 && count <= 32 && count <= walk.Run()) {
    char* const line = reinterpret_cast<char*>(room);
    line[0] = '[';
    char* to = FormatMoveTag(line + 1, parentBranch, firstPly, b);
    const auto tag = static_cast<size_t>(to - (line + 1));
    const size_t moves = 4 * static_cast<size_t>(count);
    const size_t length = 2 * tag + moves + 5;
    if (length <= kStdOutBufferSize) {
      const uint8_t* const squares = walk.Squares();
      if (count <= 8 && tree.NodeDataSize() - walk.Offset() >= 16) {
        // Eight moves whatever the count, the ones past it overwritten
        // below or left past the line: the loop then has no exit to guess.
        for (size_t i = 0; i < 16; ++i) {
          std::memcpy(to + 2 * i, kDigitTable[squares[i]].data(), 2);
        }
      } else {
        for (size_t i = 0; i < moves / 2; ++i) {
          std::memcpy(to + 2 * i, kDigitTable[squares[i]].data(), 2);
        }
      }
      to += moves;
      walk.Advance(count);
      std::memcpy(to, "[/", 2);
      // T(b) once more, copied as a block of fixed size: it is longer than
      // any T(b), and may overlap its copy.
      static_assert(kMaxTagLength <= 64);
      char block[64];
      std::memcpy(block, line + 1, sizeof block);
      std::memcpy(to + 2, block, sizeof block);
      std::memcpy(to + 2 + tag, "\r\n", 2);
      const size_t filling = CommitFormatted(length);
      if (filling == kFormattedOk) return;
      // What the WriteOut of the filling byte appends after the lost rest
      // of that byte's piece: T(b) after "[", T(b) and CR LF after "[/",
      // CR LF after T(b); nothing after a move character or CR LF.
      const size_t close = 1 + tag + moves;
      std::string_view rest;
      if (filling == 0) {
        rest = {line + 1, tag};
      } else if (filling >= close && filling < close + 2) {
        rest = {line + close + 2, tag + 2};
      } else if (filling >= close + 2 && filling < close + 2 + tag) {
        rest = {line + close + 2 + tag, 2};
      }
      FinishFailedWrite(rest);
      return;
    }
  }
  const TagText text = MoveTag(parentBranch, firstPly, b);
  const std::string_view tag = text.View();
  WriteOut('[', tag);
  WriteMoves(walk, count);
  WriteOut(std::string_view("[/"), tag, std::string_view("\r\n"));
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
    WriteTag(CommentTag(node, branch, ply).View(), tree.CommentText(i));
  }
}

}  // namespace

std::array<char, 2> MoveDigits(uint8_t code) { return Digits(code); }

Text MoveTagText(int32_t parentBranch, int32_t firstPly, int32_t branch) {
  return Text(MoveTag(parentBranch, firstPly, branch).View());
}

Text CommentTagName(int32_t node, int32_t branch, int32_t ply) {
  return Text(CommentTag(node, branch, ply).View());
}

void WriteDocumentMoves(const MoveTree& tree) {
  if (tree.NodeCount() >= 2) {
    SquareWalk walk(tree);
    WriteOut(std::string_view("[DhtmlXQ_movelist]"));
    WriteMoves(walk, tree.FirstNode(1) - 1);
    WriteOut(std::string_view("[/DhtmlXQ_movelist]\r\n"));
    for (int32_t b = 1; b < tree.BranchCount(); ++b) {
      WriteVariation(tree, b, walk);
    }
  }
  WriteComments(tree);
}

}  // namespace pelorin
