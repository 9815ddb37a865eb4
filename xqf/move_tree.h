// The move records of an XQF body read into a tree: one node per record in
// file order, and one branch per line of play. The record's layout and
// constants are in xqf/record.h.
#ifndef PELORIN_XQF_MOVE_TREE_H_
#define PELORIN_XQF_MOVE_TREE_H_

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/memory_stream.h"
#include "platform/zeroed_array.h"
#include "text/text.h"
#include "xqf/header.h"

namespace pelorin {

// Both growing tables of the reader start with this many entries and double.
inline constexpr int32_t kInitialTableLength = 4096;

class MoveTree {
 public:
  // Nodes: the root (node 0, the initial position) and one per move, in
  // file order. The nodes of each branch are consecutive, and branch b + 1
  // begins right after branch b.
  int32_t NodeCapacity() const { return FNodeCapacity; }
  int32_t NodeCount() const { return FNodeCount; }

  // The branches, the main line (0) included. `b` may be BranchCount(),
  // whose FirstNode is the sentinel NodeCount().
  int32_t BranchCount() const { return FBranchCount; }
  int32_t FirstNode(int32_t b) const { return Entry(3 * b); }
  int32_t ParentBranch(int32_t b) const { return Entry(3 * b + 1); }
  int32_t FirstPly(int32_t b) const { return Entry(3 * b + 2); }

  // The lengths the two growing tables reached.
  int32_t BranchTableLength() const {
    return static_cast<int32_t>(FBranchTable.size());
  }
  int32_t PendingSiblingsLength() const { return FPendingLength; }

  // Node `j` (0 <= j < NodeCount()): its branch, its ply, its source and
  // destination SquareCodes, and its comment, trimmed and folded (empty
  // when it has none).
  int32_t NodeBranch(int32_t j) const;
  int32_t NodePly(int32_t j) const {
    const int32_t b = NodeBranch(j);
    return FirstPly(b) + (j - FirstNode(b));
  }
  std::array<uint8_t, 2> NodeSquares(int32_t j) const;
  std::string_view NodeComment(int32_t j) const;

  // The comments in node order: the i-th commented node and its comment.
  int32_t CommentCount() const { return FCommentCount; }
  int32_t CommentNode(int32_t i) const { return Comment(i).Node; }
  std::string_view CommentText(int32_t i) const;

  // How reading ended: whether the file ended while the tree was still open
  // (a next move or an alternative announced), and the first node whose
  // comment length lay outside the file (-1 when none did).
  bool EndedInsideGame() const { return FEndedInsideGame; }
  int32_t FirstDamagedNode() const { return FFirstDamagedNode; }

  // The squares of the nodes from `first` on, in node order.
  class SquareWalk {
   public:
    // Calls `visit` with the squares of the next `count` nodes (none when
    // `count` is 0 or less; at most the nodes left), two bytes a node,
    // source then destination, in one or more spans; a node is never split
    // between two spans.
    template <typename Visit>
    void Take(int32_t count, Visit visit) {
      while (count > 0) {
        const int32_t run = count < RunLeft() ? count : RunLeft();
        visit(std::span<const uint8_t>(FTree.FNodeData + FOffset,
                                       2 * static_cast<size_t>(run)));
        Skip(run);
        count -= run;
      }
    }

   private:
    friend class MoveTree;
    SquareWalk(const MoveTree& tree, int32_t first);
    int32_t RunLeft() const { return FRunEnd - FNode; }
    // Moves past `count` nodes, at most RunLeft(): the squares of the nodes
    // up to the next commented one lie back to back; past that node, its
    // comment comes first.
    void Skip(int32_t count) {
      FNode += count;
      FOffset += 2 * count;
      if (FNode == FRunEnd) {
        FOffset = FTree.Comment(FNextComment++).End;
        FindRunEnd();
      }
    }
    void FindRunEnd() {
      FRunEnd = FNextComment < FTree.FCommentCount
                    ? FTree.CommentNode(FNextComment) + 1
                    : INT32_MAX;
    }

    const MoveTree& FTree;
    int32_t FNode;
    int32_t FOffset = 0;
    int32_t FNextComment = 0;
    int32_t FRunEnd = 0;
  };
  SquareWalk WalkSquares(int32_t first) const { return {*this, first}; }

 private:
  friend class MoveReader;

  // The node data lies in one run of bytes, in node order: each node's two
  // squares and, right after them, its comment if it has one. A comment
  // entry tells where the comment ends.
  struct CommentEntry {
    int32_t Node;
    int32_t End;
  };

  int32_t Entry(int32_t i) const {
    return FBranchTable[static_cast<size_t>(i)];
  }
  const CommentEntry& Comment(int32_t i) const {
    return FComments[static_cast<size_t>(i)];
  }
  // The first comment entry of node `j` or a later node; CommentCount() if
  // there is none.
  int32_t FirstCommentFrom(int32_t j) const;
  // Where node `j`'s squares lie in the node data.
  int32_t SquaresOffset(int32_t j) const;

  int32_t FNodeCapacity = 1;
  int32_t FNodeCount = 0;
  int32_t FBranchCount = 1;
  int32_t FPendingLength = 0;
  bool FEndedInsideGame = false;
  int32_t FFirstDamagedNode = -1;
  ZeroedArray<int32_t> FBranchTable;
  ZeroedArray<CommentEntry> FComments;
  int32_t FCommentCount = 0;
  // The node data is gathered in the file's own memory, which the tree takes
  // over once the records are read.
  ZeroedArray<uint8_t> FFileMemory;
  const uint8_t* FNodeData = nullptr;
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
