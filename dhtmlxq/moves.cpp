#include "dhtmlxq/moves.h"

#include <cstring>
#include <span>
#include <string_view>

#include "dhtmlxq/document.h"
#include "platform/std_out.h"

namespace pelorin {
namespace {

// Tag numbers are formatted from a table of "0000" to "9999" rather than
// through std::to_chars: on a game with a branch for nearly every record
// that takes 23 % fewer instructions for the whole conversion (2.06 G
// against 2.66 G on a 16 MB game) and 3 to 12 % less CPU time.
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

// Writes `value` in decimal at `to`; up to 3 bytes after the end may be
// overwritten as well.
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
  const uint32_t head = rest / 100000000;
  rest %= 100000000;
  to = FormatBelow10000(to, head);
  std::memcpy(to, kFourDigits.Digits + 4 * (rest / 10000), 4);
  std::memcpy(to + 4, kFourDigits.Digits + 4 * (rest % 10000), 4);
  return to + 8;
}

// A tag text or name built in place, without a heap allocation, from byte
// strings, single bytes and numbers.
class TagText {
 public:
  template <typename... Parts>
  explicit TagText(const Parts&... parts) {
    char* end = FBytes;
    ((end = Put(end, parts)), ...);
    FLength = static_cast<size_t>(end - FBytes);
  }
  std::string_view View() const { return {FBytes, FLength}; }

  // Copies the text to `to` as one block of kBlock bytes, the bytes past
  // the text included; returns the end of the text there.
  static constexpr size_t kBlock = 64;
  char* CopyTo(char* to) const {
    std::memcpy(to, FBytes, kBlock);
    return to + FLength;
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
  // At most 11 characters, a minus sign and ten digits, and 3 more bytes
  // may be overwritten after them.
  static char* Put(char* to, int32_t value) {
    return FormatDecimal(to, value);
  }

  // Longer than the longest text: "DhtmlXQ_move_", three numbers, two
  // underscores and "]".
  char FBytes[kBlock] = {};
  size_t FLength = 0;
};
static_assert(13 + 3 * 11 + 2 + 1 <= TagText::kBlock);

TagText MoveTag(int32_t parentBranch, int32_t firstPly, int32_t branch) {
  return TagText(std::string_view("DhtmlXQ_move_"), parentBranch, '_',
                 firstPly, '_', branch, ']');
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

// Formats the next `count` moves of `walk` at `to`; returns the end.
char* FormatMoves(MoveTree::SquareWalk& walk, int32_t count, char* to) {
  walk.Take(count, [&to](std::span<const uint8_t> squares) {
    for (const uint8_t square : squares) {
      std::memcpy(to, kDigitTable[square].data(), 2);
      to += 2;
    }
  });
  return to;
}

// A line of at most this many moves is built whole and written in one go;
// a longer one is formatted this many moves at a time.
constexpr int32_t kMovesInShortLine = 16;
constexpr int32_t kMovesAtATime = 256;

// Every character of the next `count` moves of `walk` as a write of its own.
void WriteMoves(MoveTree::SquareWalk& walk, int32_t count) {
  char text[4 * kMovesAtATime];
  for (; count > 0; count -= kMovesAtATime) {
    const int32_t n = count < kMovesAtATime ? count : kMovesAtATime;
    const char* const end = FormatMoves(walk, n, text);
    WriteOutEachByte({text, static_cast<size_t>(end - text)});
  }
}

// "[DhtmlXQ_movelist]" as one write, every character of the main line's
// moves as one, "[/DhtmlXQ_movelist]" and CR LF as one.
void WriteMoveList(MoveTree::SquareWalk& walk, int32_t count) {
  constexpr std::string_view kOpen = "[DhtmlXQ_movelist]";
  constexpr std::string_view kClose = "[/DhtmlXQ_movelist]\r\n";
  if (count > kMovesInShortLine) {
    WriteOut(kOpen);
    WriteMoves(walk, count);
    WriteOut(kClose);
    return;
  }
  char line[kOpen.size() + 4 * kMovesInShortLine + kClose.size()];
  std::memcpy(line, kOpen.data(), kOpen.size());
  char* to = FormatMoves(walk, count, line + kOpen.size());
  std::memcpy(to, kClose.data(), kClose.size());
  to += kClose.size();
  WriteOutLine({line, static_cast<size_t>(to - line)},
               std::array<size_t, 1>{kOpen.size()},
               std::array<size_t, 1>{kClose.size()});
}

// Branch `b`'s line: "[" and T(b) as one write, every character of every
// move as one, "[/", T(b) and CR LF as one.
void WriteVariation(const MoveTree& tree, int32_t b,
                    MoveTree::SquareWalk& walk) {
  const TagText tag = MoveTag(tree.ParentBranch(b), tree.FirstPly(b), b);
  const int32_t count = tree.FirstNode(b + 1) - tree.FirstNode(b);
  if (count > kMovesInShortLine) {
    WriteOut('[', tag.View());
    WriteMoves(walk, count);
    WriteOut(std::string_view("[/"), tag.View(), std::string_view("\r\n"));
    return;
  }
  // Each T(b) copied as a whole block, which the line has room for.
  char line[1 + 4 * kMovesInShortLine + 2 + 2 * TagText::kBlock];
  line[0] = '[';
  char* to = FormatMoves(walk, count, tag.CopyTo(line + 1));
  std::memcpy(to, "[/", 2);
  to = tag.CopyTo(to + 2);
  std::memcpy(to, "\r\n", 2);
  to += 2;
  const size_t t = tag.View().size();
  WriteOutLine({line, static_cast<size_t>(to - line)},
               std::array<size_t, 2>{1, t}, std::array<size_t, 3>{2, t, 2});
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
    // The root's squares are no move: the walk starts at node 1 and runs on
    // from the main line through every branch in branch order.
    MoveTree::SquareWalk walk = tree.WalkSquares(1);
    WriteMoveList(walk, tree.FirstNode(1) - 1);
    for (int32_t b = 1; b < tree.BranchCount(); ++b) {
      WriteVariation(tree, b, walk);
    }
  }
  WriteComments(tree);
}

}  // namespace pelorin
