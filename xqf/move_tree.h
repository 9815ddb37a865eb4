// The move records of an XQF body read into a tree: one node per record in
// file order, and one branch per line of play.
//
// Record, version 1.0 (8 bytes, then the comment):
//   0  source SquareCode + 24        1  destination SquareCode + 32
//   2  flags: 0xF0 has-next, 0x0F has-sibling    3  unused
//   4  comment length, signed 32-bit little-endian
// Record, versions 1.1 to 1.8 (4 bytes; 8 plus the comment with flag 0x20):
//   0  source + 24 + FromKey         1  destination + 32 + ToKey
//   2  flags: 0x80 has-next, 0x40 has-sibling, 0x20 length present
//   3  unused    4  comment length + CommentKey, 32-bit little-endian
#ifndef PELORIN_XQF_MOVE_TREE_H_
#define PELORIN_XQF_MOVE_TREE_H_

#include <cstdint>
#include <string_view>

#include "platform/memory_stream.h"
#include "platform/zeroed_array.h"
#include "text/text.h"
#include "xqf/header.h"

namespace pelorin {

// Both growing tables of the reader start with this many entries and double.
inline constexpr int32_t kInitialTableLength = 4096;

// The tree's data per node lies in one run of bytes, in node order: each
// node's two SquareCodes, source then destination, and right after them the
// node's comment, trimmed and folded, if it has one that is not empty.
class MoveTree {
 public:
  int32_t NodeCapacity() const { return FNodeCapacity; }
  int32_t NodeCount() const { return FNodeCount; }
  int32_t BranchCount() const { return FBranchCount; }

  // Entry 2j is node j's source SquareCode, 2j + 1 its destination.
  uint8_t SquareByte(int32_t index) const {
    return FNodeData[SquaresOffset(index / 2) + index % 2];
  }
  // The node data, and where node `j`'s squares lie in it.
  const uint8_t* NodeData() const { return FNodeData; }
  int32_t NodeDataSize() const { return FNodeDataSize; }
  int32_t SquaresOffset(int32_t j) const;

  // The branch of a branch table entry; `b` may be BranchCount(), whose
  // FirstNode is the sentinel NodeCount().
  int32_t FirstNode(int32_t b) const { return Entry(3 * b); }
  int32_t ParentBranch(int32_t b) const { return Entry(3 * b + 1); }
  int32_t FirstPly(int32_t b) const { return Entry(3 * b + 2); }
  int32_t BranchTableLength() const {
    return static_cast<int32_t>(FBranchTable.size());
  }
  int32_t PendingSiblingsLength() const { return FPendingLength; }

  // The branch and ply of node `j` (0 <= j < NodeCount()). The nodes of a
  // branch are consecutive, so both follow from the branch table.
  int32_t NodeBranch(int32_t j) const;
  int32_t NodePly(int32_t j) const {
    const int32_t b = NodeBranch(j);
    return FirstPly(b) + (j - FirstNode(b));
  }

  // Node `j`'s comment, trimmed and folded; empty when it has none.
  std::string_view NodeComment(int32_t j) const;

  // The comments in node order: the i-th commented node, and where its
  // comment ends in the node data (it begins after the node's squares).
  int32_t CommentCount() const { return FCommentCount; }
  int32_t CommentNode(int32_t i) const {
    return FComments[static_cast<size_t>(i)].Node;
  }
  int32_t CommentEnd(int32_t i) const {
    return FComments[static_cast<size_t>(i)].End;
  }
  std::string_view CommentText(int32_t i) const;

 private:
  friend class MoveReader;

  struct CommentEntry {
    int32_t Node;
    int32_t End;  // in the node data
  };

  int32_t Entry(int32_t i) const {
    return FBranchTable[static_cast<size_t>(i)];
  }
  // The first comment entry of node `j` or a later one; CommentCount() if
  // there is none.
  int32_t FirstCommentFrom(int32_t j) const;

  int32_t FNodeCapacity = 1;
  int32_t FNodeCount = 0;
  int32_t FBranchCount = 1;
  int32_t FPendingLength = 0;
  ZeroedArray<int32_t> FBranchTable;
  ZeroedArray<CommentEntry> FComments;
  int32_t FCommentCount = 0;
  // The node data is gathered at the start of the file's body, behind the
  // records still to be read, in the file's own memory, which the tree
  // takes over once the records are read.
  ZeroedArray<uint8_t> FFileMemory;
  const uint8_t* FNodeData = nullptr;
  int32_t FNodeDataSize = 0;
};

// Reads the records from offset 1024 of the unmasked `file`. Damaged or cut
// data ends reading early or drops a comment; throws EOutOfMemory only.
MoveTree ReadMoveTree(TMemoryStream& file, const GameRecord& record,
                      CodePage codePage);

// Reads a comment of `length` bytes at the read position (at least that many
// remain), trims it and folds CR LF to "||". Empty for `length` <= 0.
Text ReadComment(TMemoryStream& file, int32_t length, CodePage codePage);

}  // namespace pelorin

#endif  // PELORIN_XQF_MOVE_TREE_H_
