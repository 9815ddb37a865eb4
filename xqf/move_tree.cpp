#include "xqf/move_tree.h"

#include <algorithm>
#include <cstring>

#include "app/exceptions.h"

namespace pelorin {
namespace {

inline uint32_t DecodeU32Le(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
         uint32_t{p[3]} << 24;
}

[[noreturn]] void ThrowOutOfMemory() { throw EOutOfMemory("Out of memory"); }

template <typename T>
void AllocateOrThrow(ZeroedArray<T>& array, size_t count) {
  if (!array.Allocate(count)) ThrowOutOfMemory();
}

// Doubles `array` (or makes it `kInitialTableLength` long when empty),
// keeping its entries.
template <typename T>
void Grow(ZeroedArray<T>& array) {
  const size_t length = array.empty() ? size_t{kInitialTableLength}
                                      : array.size() * 2;
  ZeroedArray<T> grown;
  AllocateOrThrow(grown, length);
  if (!array.empty()) {
    std::memcpy(grown.data(), array.data(), array.size() * sizeof(T));
  }
  array = std::move(grown);
}

}  // namespace

int32_t MoveTree::NodeBranch(int32_t j) const {
  // The last branch whose first node is j or before it.
  int32_t low = 0;
  int32_t high = FBranchCount - 1;
  while (low < high) {
    const int32_t mid = low + (high - low + 1) / 2;
    if (FirstNode(mid) <= j) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return low;
}

std::string_view MoveTree::NodeComment(int32_t j) const {
  const CommentEntry* begin = FComments.data();
  const CommentEntry* end = begin + FCommentCount;
  const CommentEntry* hit = std::lower_bound(
      begin, end, j,
      [](const CommentEntry& e, int32_t node) { return e.Node < node; });
  if (hit == end || hit->Node != j) return {};
  return CommentText(static_cast<int32_t>(hit - begin));
}

std::string_view MoveTree::CommentText(int32_t i) const {
  const int32_t begin = i == 0 ? 0 : FComments[static_cast<size_t>(i) - 1].End;
  const int32_t end = FComments[static_cast<size_t>(i)].End;
  return {FCommentPool.data() + begin, static_cast<size_t>(end - begin)};
}

// One forward pass over the records in file order.
class MoveReader {
 public:
  MoveReader(TMemoryStream& file, const GameRecord& record, CodePage codePage)
      : FFile(file), FRecord(record), FCodePage(codePage) {}

  MoveTree Read();

 private:
  struct Record {
    uint8_t Source, Destination;
    bool HasNext, HasSibling;
    int32_t CommentLength;
  };

  void MakeTree();
  void PlaceNode();
  Record ReadRecord();
  void AddComment(int32_t node, std::string_view comment);
  void PushSibling(int32_t ply, int32_t predecessor);

  TMemoryStream& FFile;
  const GameRecord& FRecord;
  const CodePage FCodePage;
  MoveTree FTree;
  ZeroedArray<int32_t> FPendingPly, FPendingPredecessor;
  int32_t FPendingTop = -1;
  int32_t FPly = -1;
  int32_t FPredecessor = -1;
  bool FLastHasNext = true;
  int32_t FBranch = 0;
  int32_t FPoolUsed = 0;
};

void MoveReader::MakeTree() {
  const int32_t body = std::max(FFile.Size() - kBodyOffset, 0);
  const int32_t recordSize = FRecord.Version == 10 ? 8 : 4;
  FTree.FNodeCapacity = std::max(body / recordSize, 1);
  AllocateOrThrow(FTree.FSquareBytes, 2 * size_t(FTree.FNodeCapacity));
  AllocateOrThrow(FTree.FBranchTable, kInitialTableLength);
  // A commented record takes at least 9 bytes: 8 of record and length, and
  // one of text; the pool cannot hold more than the body.
  AllocateOrThrow(FTree.FComments, static_cast<size_t>(std::max(body / 9, 1)));
  AllocateOrThrow(FTree.FCommentPool, static_cast<size_t>(std::max(body, 1)));
}

MoveTree MoveReader::Read() {
  MakeTree();
  FFile.Seek(kBodyOffset);
  const int32_t recordSize = FRecord.Version == 10 ? 8 : 4;
  while (FFile.Position() < FFile.Size() &&
         (FLastHasNext || FPendingTop >= 0) &&
         FFile.Remaining() >= recordSize) {
    PlaceNode();
    const int32_t j = FTree.FNodeCount++;
    const Record record = ReadRecord();
    FTree.FSquareBytes[2 * size_t(j)] = record.Source;
    FTree.FSquareBytes[2 * size_t(j) + 1] = record.Destination;
    int32_t length = record.CommentLength;
    if (length < 0 || length > FFile.Remaining()) length = 0;
    if (length > 0) AddComment(j, ReadComment(FFile, length, FCodePage));
    if (record.HasSibling) PushSibling(FPly, FPredecessor);
    FLastHasNext = record.HasNext;
    FPredecessor = j;
  }
  FTree.FBranchCount = FBranch + 1;
  FTree.FBranchTable[3 * size_t(FTree.FBranchCount)] = FTree.FNodeCount;
  FTree.FPendingLength = static_cast<int32_t>(FPendingPly.size());
  return std::move(FTree);
}

// Gives the node about to be read its ply and predecessor, opening a branch
// when it is a pending alternative.
void MoveReader::PlaceNode() {
  if (FLastHasNext) {
    ++FPly;
    return;
  }
  const auto top = static_cast<size_t>(FPendingTop--);
  FPly = FPendingPly[top];
  FPredecessor = FPendingPredecessor[top];
  const int32_t k = ++FBranch;
  // Room for the branch's three entries and the sentinel behind them.
  if (3 * size_t(k) + 4 > FTree.FBranchTable.size()) Grow(FTree.FBranchTable);
  ZeroedArray<int32_t>& table = FTree.FBranchTable;
  table[3 * size_t(k)] = FTree.FNodeCount;
  // An alternative announced by the root leaves the main line.
  FTree.FBranchCount = k;  // branches 0..k-1 are complete for the lookup
  table[3 * size_t(k) + 1] =
      FPredecessor < 0 ? 0 : FTree.NodeBranch(FPredecessor);
  table[3 * size_t(k) + 2] = FPly;
}

MoveReader::Record MoveReader::ReadRecord() {
  uint8_t b[4];
  FFile.Read(b, 4);
  Record record{};
  if (FRecord.Version == 10) {
    record.HasNext = (b[2] & 0xF0) != 0;
    record.HasSibling = (b[2] & 0x0F) != 0;
    uint8_t length[4];
    FFile.Read(length, 4);
    record.CommentLength = static_cast<int32_t>(DecodeU32Le(length));
    record.Source = static_cast<uint8_t>(b[0] - 24);
    record.Destination = static_cast<uint8_t>(b[1] - 32);
    return record;
  }
  const XqfKeys& keys = FRecord.Keys;
  record.HasNext = (b[2] & 0x80) != 0;
  record.HasSibling = (b[2] & 0x40) != 0;
  if ((b[2] & 0x20) != 0) {
    uint8_t length[4];
    // A length field cut by the end of the file is consumed: no comment.
    if (FFile.Read(length, 4) == 4) {
      record.CommentLength =
          static_cast<int32_t>(DecodeU32Le(length) - keys.CommentKey);
    }
  }
  record.Source = static_cast<uint8_t>(b[0] - keys.FromKey - 24);
  record.Destination = static_cast<uint8_t>(b[1] - keys.ToKey - 32);
  return record;
}

void MoveReader::AddComment(int32_t node, std::string_view comment) {
  if (comment.empty()) return;
  // The pool holds at most the body's bytes, and a comment is read from
  // the body, so neither table can run out.
  std::memcpy(FTree.FCommentPool.data() + FPoolUsed, comment.data(),
              comment.size());
  FPoolUsed += static_cast<int32_t>(comment.size());
  FTree.FComments[static_cast<size_t>(FTree.FCommentCount++)] = {node,
                                                                 FPoolUsed};
}

void MoveReader::PushSibling(int32_t ply, int32_t predecessor) {
  const auto top = static_cast<size_t>(++FPendingTop);
  if (top >= FPendingPly.size()) {
    Grow(FPendingPly);
    Grow(FPendingPredecessor);
  }
  FPendingPly[top] = ply;
  FPendingPredecessor[top] = predecessor;
}

MoveTree ReadMoveTree(TMemoryStream& file, const GameRecord& record,
                      CodePage codePage) {
  return MoveReader(file, record, codePage).Read();
}

Text ReadComment(TMemoryStream& file, int32_t length, CodePage codePage) {
  if (length <= 0) return Text();
  Text comment(static_cast<size_t>(length), '\0');
  const int32_t read =
      file.Read(reinterpret_cast<uint8_t*>(comment.data()), length);
  comment.resize(static_cast<size_t>(read));
  TrimRight(comment);
  ReplaceAll(comment, "\r\n", "||", codePage);
  return comment;
}

}  // namespace pelorin
