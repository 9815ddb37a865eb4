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

// How far ahead of the read position the reader asks for the body's bytes.
constexpr int32_t kFetchAhead = 1024;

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

  // What reading carries from one record to the next. A local of Read, so
  // that the byte stores of the squares cannot force it back to memory.
  struct State {
    int32_t Position = kBodyOffset;
    int32_t NodeCount = 0;
    int32_t Ply = -1;
    // The branch of the new node's predecessor; 0 when it has none, so that
    // an alternative announced by the root leaves the main line.
    int32_t PredecessorBranch = 0;
    int32_t Branch = 0;
    bool LastHasNext = true;
  };

  void MakeTree();
  void OpenBranch(State& state);
  Record ReadRecord(State& state) const;
  void AddComment(State& state, int32_t node, int32_t length);
  void PushSibling(int32_t ply, int32_t predecessorBranch);

  TMemoryStream& FFile;
  const GameRecord& FRecord;
  const CodePage FCodePage;
  MoveTree FTree;
  // The pending alternatives: ply, and the branch of the predecessor, which
  // is all that the predecessor's node number would be looked up for.
  ZeroedArray<int32_t> FPendingPly, FPendingPredecessorBranch;
  int32_t FPendingTop = -1;
  int32_t FPoolUsed = 0;
  Text FComment;  // reused for every comment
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
  State state;
  const int32_t size = FFile.Size();
  const int32_t recordSize = FRecord.Version == 10 ? 8 : 4;
  uint8_t* const squares = FTree.FSquareBytes.data();
  const uint8_t* const data = FFile.Data();
  while (state.Position < size && (state.LastHasNext || FPendingTop >= 0) &&
         size - state.Position >= recordSize) {
    // Place the node: the next move of the line, or a pending alternative.
    if (state.LastHasNext) {
      ++state.Ply;
    } else {
      OpenBranch(state);
    }
    const int32_t j = state.NodeCount++;
    // The body was just copied in by the system and is cold in the cache:
    // fetching ahead keeps the reader from waiting on memory.
    if (size - state.Position > kFetchAhead) {
      __builtin_prefetch(data + state.Position + kFetchAhead);
    }
    const Record record = ReadRecord(state);
    squares[2 * size_t(j)] = record.Source;
    squares[2 * size_t(j) + 1] = record.Destination;
    int32_t length = record.CommentLength;
    if (length < 0 || length > size - state.Position) length = 0;
    if (length > 0) AddComment(state, j, length);
    if (record.HasSibling) PushSibling(state.Ply, state.PredecessorBranch);
    state.LastHasNext = record.HasNext;
    state.PredecessorBranch = state.Branch;
  }
  FFile.Seek(state.Position);
  FTree.FNodeCount = state.NodeCount;
  FTree.FBranchCount = state.Branch + 1;
  FTree.FBranchTable[3 * size_t(FTree.FBranchCount)] = FTree.FNodeCount;
  FTree.FPendingLength = static_cast<int32_t>(FPendingPly.size());
  return std::move(FTree);
}

// Takes up the pending alternative on top: the node about to be read gets
// its ply and opens a new branch.
void MoveReader::OpenBranch(State& state) {
  const auto top = static_cast<size_t>(FPendingTop--);
  state.Ply = FPendingPly[top];
  state.PredecessorBranch = FPendingPredecessorBranch[top];
  const int32_t k = ++state.Branch;
  // Room for the branch's three entries and the sentinel behind them.
  if (3 * size_t(k) + 4 > FTree.FBranchTable.size()) Grow(FTree.FBranchTable);
  ZeroedArray<int32_t>& table = FTree.FBranchTable;
  table[3 * size_t(k)] = state.NodeCount;
  table[3 * size_t(k) + 1] = state.PredecessorBranch;
  table[3 * size_t(k) + 2] = state.Ply;
}

// Reads the record in place at the read position, where the caller has made
// sure that a whole record (8 bytes for version 1.0, else 4) remains.
MoveReader::Record MoveReader::ReadRecord(State& state) const {
  const int32_t size = FFile.Size();
  const uint8_t* b = FFile.Data() + state.Position;
  Record record{};
  if (FRecord.Version == 10) {
    state.Position += 8;
    record.HasNext = (b[2] & 0xF0) != 0;
    record.HasSibling = (b[2] & 0x0F) != 0;
    record.CommentLength = static_cast<int32_t>(DecodeU32Le(b + 4));
    record.Source = static_cast<uint8_t>(b[0] - 24);
    record.Destination = static_cast<uint8_t>(b[1] - 32);
    return record;
  }
  const XqfKeys& keys = FRecord.Keys;
  state.Position += 4;
  record.HasNext = (b[2] & 0x80) != 0;
  record.HasSibling = (b[2] & 0x40) != 0;
  if ((b[2] & 0x20) != 0) {
    // A length field cut by the end of the file is consumed: no comment.
    if (size - state.Position >= 4) {
      state.Position += 4;
      record.CommentLength =
          static_cast<int32_t>(DecodeU32Le(b + 4) - keys.CommentKey);
    } else {
      state.Position = size;
    }
  }
  record.Source = static_cast<uint8_t>(b[0] - keys.FromKey - 24);
  record.Destination = static_cast<uint8_t>(b[1] - keys.ToKey - 32);
  return record;
}

// Reads the comment of `length` bytes (all in the file) at the read position
// for node `node`.
void MoveReader::AddComment(State& state, int32_t node, int32_t length) {
  FFile.Seek(state.Position);
  ReadComment(FFile, length, FCodePage, FComment);
  state.Position = FFile.Position();
  if (FComment.empty()) return;
  // The pool holds at most the body's bytes, and a comment is read from
  // the body, so neither table can run out.
  std::memcpy(FTree.FCommentPool.data() + FPoolUsed, FComment.data(),
              FComment.size());
  FPoolUsed += static_cast<int32_t>(FComment.size());
  FTree.FComments[static_cast<size_t>(FTree.FCommentCount++)] = {node,
                                                                 FPoolUsed};
}

void MoveReader::PushSibling(int32_t ply, int32_t predecessorBranch) {
  const auto top = static_cast<size_t>(++FPendingTop);
  if (top >= FPendingPly.size()) {
    Grow(FPendingPly);
    Grow(FPendingPredecessorBranch);
  }
  FPendingPly[top] = ply;
  FPendingPredecessorBranch[top] = predecessorBranch;
}

MoveTree ReadMoveTree(TMemoryStream& file, const GameRecord& record,
                      CodePage codePage) {
  return MoveReader(file, record, codePage).Read();
}

Text ReadComment(TMemoryStream& file, int32_t length, CodePage codePage) {
  Text comment;
  ReadComment(file, length, codePage, comment);
  return comment;
}

void ReadComment(TMemoryStream& file, int32_t length, CodePage codePage,
                 Text& comment) {
  comment.clear();
  if (length <= 0) return;
  comment.resize(static_cast<size_t>(length));
  const int32_t read =
      file.Read(reinterpret_cast<uint8_t*>(comment.data()), length);
  comment.resize(static_cast<size_t>(read));
  TrimRight(comment);
  ReplaceAll(comment, "\r\n", "||", codePage);
}

}  // namespace pelorin
