#include "xqf/move_tree.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define PELORIN_SSE2 1
#endif

#include "platform/exceptions.h"
#include "platform/platform.h"
#include "text/code_page.h"

namespace pelorin {
namespace {

inline uint32_t DecodeU32Le(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
         uint32_t{p[3]} << 24;
}

// How far ahead of the read position the reader asks for the body's bytes.
constexpr int32_t kFetchAhead = 1024;

// Memory is given back in slices of this many bytes: the body behind the
// read position while reading, an old table while it is copied to a larger
// one. A multiple of every page size in use.
constexpr size_t kSliceBytes = size_t{1} << 20;

// Trims the `length` bytes of a comment at `from` (trailing bytes 0x00..0x20
// go) and copies what is left to `to`, folding every CR LF to "||" on the
// way, where no CR can be a trail byte; returns the length left. `to` lies
// at or below `from` (the two may overlap): every byte is read before a
// store can reach it.
size_t MoveFolded(char* to, const char* from, size_t length) {
  while (length > 0 && static_cast<uint8_t>(from[length - 1]) <= 0x20) {
    --length;
  }
  // A CR LF pair starts at i when from[i] is CR and from[i + 1] is LF; no
  // two pairs overlap, so each is found on its own, in blocks. The last
  // byte left is above 0x20, so no pair starts there.
  size_t i = 0;
  bool carry = false;  // the block before ended in the CR of a pair
#ifdef PELORIN_SSE2
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i bar = _mm_set1_epi8('|');
  __m128i carried = _mm_setzero_si128();
  for (; i + 17 <= length; i += 16) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i next =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 1));
    const __m128i starts = _mm_and_si128(_mm_cmpeq_epi8(bytes, cr),
                                         _mm_cmpeq_epi8(next, lf));
    const __m128i folded = _mm_or_si128(
        _mm_or_si128(starts, _mm_slli_si128(starts, 1)), carried);
    carried = _mm_srli_si128(starts, 15);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_or_si128(_mm_and_si128(folded, bar),
                                  _mm_andnot_si128(folded, bytes)));
  }
  carry = _mm_cvtsi128_si32(carried) != 0;
#endif
  for (; i < length; ++i) {
    const char byte = from[i];
    const bool starts = byte == '\r' && i + 1 < length && from[i + 1] == '\n';
    to[i] = starts || carry ? '|' : byte;
    carry = starts;
  }
  return length;
}

// Trims the `length` bytes of a comment at `text` (trailing bytes 0x00..0x20
// go) and folds every CR LF to "||", in place; returns the length left.
size_t FoldComment(char* text, size_t length, CodePage codePage) {
  if (!MayBeTrail('\r', codePage)) return MoveFolded(text, text, length);
  while (length > 0 && static_cast<uint8_t>(text[length - 1]) <= 0x20) {
    --length;
  }
  ReplaceAll(text, length, "\r\n", "||", codePage);
  return length;
}

// `whenSet` where `mask` is all ones, `otherwise` where it is zero.
inline int32_t Pick(int32_t mask, int32_t whenSet, int32_t otherwise) {
  return (whenSet & mask) | (otherwise & ~mask);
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
  // Copied in slices, each slice of the old array given back once copied,
  // so that the two never stand in memory in full at the same time.
  auto* const to = reinterpret_cast<char*>(grown.data());
  auto* const from = reinterpret_cast<char*>(array.data());
  const size_t bytes = array.size() * sizeof(T);
  for (size_t done = 0; done < bytes; done += kSliceBytes) {
    const size_t n = std::min(kSliceBytes, bytes - done);
    std::memcpy(to + done, from + done, n);
    platform::DiscardPages(from + done, n);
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

int32_t MoveTree::FirstCommentFrom(int32_t j) const {
  const CommentEntry* begin = FComments.data();
  return static_cast<int32_t>(
      std::lower_bound(begin, begin + FCommentCount, j,
                       [](const CommentEntry& e, int32_t node) {
                         return e.Node < node;
                       }) -
      begin);
}

int32_t MoveTree::SquaresOffset(int32_t j) const {
  // After the last comment of a node before j, two bytes per node.
  const int32_t next = FirstCommentFrom(j);
  if (next == 0) return 2 * j;
  const CommentEntry& last = FComments[static_cast<size_t>(next) - 1];
  return last.End + 2 * (j - last.Node - 1);
}

std::string_view MoveTree::NodeComment(int32_t j) const {
  const int32_t i = FirstCommentFrom(j);
  if (i == FCommentCount || CommentNode(i) != j) return {};
  return CommentText(i);
}

std::string_view MoveTree::CommentText(int32_t i) const {
  // After the node's squares, which follow the comment before it.
  const CommentEntry& entry = FComments[static_cast<size_t>(i)];
  int32_t squares = 2 * entry.Node;
  if (i > 0) {
    const CommentEntry& before = FComments[static_cast<size_t>(i) - 1];
    squares = before.End + 2 * (entry.Node - before.Node - 1);
  }
  const int32_t begin = squares + 2;
  return {reinterpret_cast<const char*>(FNodeData) + begin,
          static_cast<size_t>(entry.End - begin)};
}

// One forward pass over the records in file order.
class MoveReader {
 public:
  MoveReader(TMemoryStream& file, const GameRecord& record, CodePage codePage)
      : FFile(file),
        FRecord(record),
        FCodePage(codePage),
        FCrMayBeTrail(MayBeTrail('\r', codePage)) {}

  MoveTree Read();

 private:
  struct Record {
    uint8_t Source, Destination;
    bool HasNext, HasSibling;
    int32_t CommentLength;
  };

  // What reading carries from one record to the next. A local of Read, so
  // that the byte stores of the node data cannot force it back to memory.
  struct State {
    int32_t Position = kBodyOffset;
    int32_t NodeCount = 0;
    int32_t DataUsed = 0;  // bytes of node data gathered so far
    int32_t Ply = -1;
    // The branch of the new node's predecessor; 0 when it has none, so that
    // an alternative announced by the root leaves the main line.
    int32_t PredecessorBranch = 0;
    int32_t Branch = 0;
    bool LastHasNext = true;
  };

  void MakeTree();
  template <int32_t RecordSize>
  void ReadWholeRecords(State& state);
  void DiscardBehind(int32_t position, int32_t dataUsed);
  void DiscardUnused(int32_t position, int32_t dataUsed);
  void OpenBranch(State& state);
  Record ReadRecord(State& state) const;
  uint8_t* NodeData() { return FFile.Data() + kBodyOffset; }
  void AddComment(int32_t& position, int32_t& dataUsed, int32_t node,
                  int32_t length);
  void GrowPending();
  void PushSibling(int32_t ply, int32_t predecessorBranch);

  TMemoryStream& FFile;
  const GameRecord& FRecord;
  const CodePage FCodePage;
  const bool FCrMayBeTrail;  // then a CR LF folds only where it stands alone
  MoveTree FTree;
  // The pending alternatives: ply, and the branch of the predecessor, which
  // is all that the predecessor's node number would be looked up for. The
  // stack's length is FPendingLength (0 until the first push, then 4096 and
  // doubling); its storage holds one entry more, so that the slot above the
  // top can always be written, and is there from the start.
  ZeroedArray<int32_t> FPendingPly, FPendingPredecessorBranch;
  int32_t FPendingLength = 0;
  int32_t FPendingTop = -1;
  // The file's bytes from FDiscardedBegin to FDiscardedEnd are given back;
  // the next look for more is due at FNextDiscard.
  size_t FDiscardedBegin = 0, FDiscardedEnd = 0;
  size_t FNextDiscard = 2 * kSliceBytes;
};

void MoveReader::MakeTree() {
  const int32_t body = std::max(FFile.Size() - kBodyOffset, 0);
  const int32_t recordSize = FRecord.Version == 10 ? 8 : 4;
  FTree.FNodeCapacity = std::max(body / recordSize, 1);
  AllocateOrThrow(FTree.FBranchTable, kInitialTableLength);
  // A commented record takes at least 9 bytes: 8 of record and length, and
  // one of text.
  AllocateOrThrow(FTree.FComments, static_cast<size_t>(std::max(body / 9, 1)));
  AllocateOrThrow(FPendingPly, kInitialTableLength + 1);
  AllocateOrThrow(FPendingPredecessorBranch, kInitialTableLength + 1);
}

MoveTree MoveReader::Read() {
  MakeTree();
  State state;
  const int32_t size = FFile.Size();
  const int32_t recordSize = FRecord.Version == 10 ? 8 : 4;
  const uint8_t* const data = FFile.Data();
  // The bulk of the body, then the last record or two, which the careful
  // loop below reads with every check on the way.
  if (recordSize == 8) {
    ReadWholeRecords<8>(state);
  } else {
    ReadWholeRecords<4>(state);
  }
  for (;;) {
    if (state.Position >= size || (!state.LastHasNext && FPendingTop < 0) ||
        size - state.Position < recordSize) {
      break;
    }
    DiscardBehind(state.Position, state.DataUsed);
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
    uint8_t* const squares = NodeData() + state.DataUsed;
    squares[0] = record.Source;
    squares[1] = record.Destination;
    state.DataUsed += 2;
    int32_t length = record.CommentLength;
    if (length < 0 || length > size - state.Position) length = 0;
    if (length > 0) AddComment(state.Position, state.DataUsed, j, length);
    if (record.HasSibling) PushSibling(state.Ply, state.PredecessorBranch);
    state.LastHasNext = record.HasNext;
    state.PredecessorBranch = state.Branch;
  }
  FFile.Seek(state.Position);
  if (state.DataUsed > 0) {
    // The tree keeps the file's memory for the node data gathered at its
    // start and gives back the rest now, rather than when the file goes.
    FTree.FFileMemory = FFile.TakeBytes();
    uint8_t* const memory = FTree.FFileMemory.data();
    FTree.FNodeData = memory + kBodyOffset;
    FTree.FNodeDataSize = state.DataUsed;
    const auto used = static_cast<size_t>(kBodyOffset + state.DataUsed);
    platform::DiscardPages(memory + used, FTree.FFileMemory.size() - used);
  }
  FTree.FNodeCount = state.NodeCount;
  FTree.FBranchCount = state.Branch + 1;
  FTree.FBranchTable[3 * size_t(FTree.FBranchCount)] = FTree.FNodeCount;
  FTree.FPendingLength = FPendingLength;
  return std::move(FTree);
}

// The file's memory between the furthest end the node data can reach and the
// read position is never read or written again: giving it back leaves room
// for the tree, which can outgrow the body (a branch per record costs 12
// bytes of branch table). Looked into after every slice read.
inline void MoveReader::DiscardBehind(int32_t position, int32_t dataUsed) {
  if (static_cast<size_t>(position) < FNextDiscard) return;
  FNextDiscard = static_cast<size_t>(position) + kSliceBytes;
  DiscardUnused(position, dataUsed);
}

void MoveReader::DiscardUnused(int32_t position, int32_t dataUsed) {
  // The node data grows by at most as many bytes as the reader passes (2
  // per record of 4 or more, a comment's text at most), so the range only
  // widens: its start never rises, its end never falls.
  const size_t dataLimit = static_cast<size_t>(kBodyOffset + dataUsed) +
                           static_cast<size_t>(FFile.Size() - position);
  const size_t begin =
      (dataLimit + kSliceBytes - 1) / kSliceBytes * kSliceBytes;
  const size_t end = static_cast<size_t>(position) / kSliceBytes * kSliceBytes;
  if (begin >= end) return;
  uint8_t* const data = FFile.Data();
  if (FDiscardedBegin == FDiscardedEnd) {
    platform::DiscardPages(data + begin, end - begin);
    FDiscardedBegin = begin;
    FDiscardedEnd = end;
    return;
  }
  if (begin < FDiscardedBegin) {
    platform::DiscardPages(data + begin, FDiscardedBegin - begin);
    FDiscardedBegin = begin;
  }
  if (end > FDiscardedEnd) {
    platform::DiscardPages(data + FDiscardedEnd, end - FDiscardedEnd);
    FDiscardedEnd = end;
  }
}

// Reads records as the careful loop of Read does, while at least 8 bytes
// remain at the read position: a whole record and, in versions 1.1 to 1.8,
// the length field it may carry, so that no record needs a check of its own
// against the end. Whether a node continues its line or opens a branch, and
// whether it announces an alternative, decides no jump: both ways are worked
// out and one is picked, since the flags of variation-rich games follow no
// pattern that a branch predictor could learn. `RecordSize` is 8 for version
// 1.0, else 4.
template <int32_t RecordSize>
void MoveReader::ReadWholeRecords(State& state) {
  const uint8_t* const data = FFile.Data();
  const int32_t size = FFile.Size();
  uint8_t* const nodeData = NodeData();
  // Version 1.0 has no keys, whatever the record holds.
  const XqfKeys& keys = FRecord.Keys;
  const auto fromOffset =
      static_cast<uint8_t>(RecordSize == 8 ? 24 : 24 + keys.FromKey);
  const auto toOffset =
      static_cast<uint8_t>(RecordSize == 8 ? 32 : 32 + keys.ToKey);
  const uint32_t commentKey = RecordSize == 8 ? 0 : keys.CommentKey;
  int32_t position = state.Position;
  int32_t node = state.NodeCount;
  int32_t dataUsed = state.DataUsed;
  int32_t ply = state.Ply;
  int32_t predecessorBranch = state.PredecessorBranch;
  int32_t branch = state.Branch;
  bool lastHasNext = state.LastHasNext;
  int32_t top = FPendingTop;
  int32_t* pendingPly = FPendingPly.data();
  int32_t* pendingBranch = FPendingPredecessorBranch.data();
  int32_t* table = FTree.FBranchTable.data();
  size_t tableLength = FTree.FBranchTable.size();
  // The entries of the branch being read.
  int32_t branchFirst = table[3 * size_t(branch)];
  int32_t branchParent = table[3 * size_t(branch) + 1];
  int32_t branchPly = table[3 * size_t(branch) + 2];
  // Plain records in a row so far: each the next move of its line (has-next),
  // with no alternative and no length field.
  int32_t plainRun = 0;
  while (size - position >= 8 && (lastHasNext || top >= 0)) {
    // A long run of plain records, the bulk of most bodies, goes through a
    // tighter loop of its own; short runs, as in variation-rich games, stay
    // here, so that the choice itself is predictable.
    if (plainRun >= 32) {
      const int32_t first = node;
      while (size - position >= 8) {
        const uint8_t* const b = data + position;
        if constexpr (RecordSize == 8) {
          // A high flag bit, no low one, and a zero length.
          if ((b[2] & 0xF0) == 0 || (b[2] & 0x0F) != 0 ||
              (b[4] | b[5] | b[6] | b[7]) != 0) {
            break;
          }
        } else {
          if ((b[2] & 0xE0) != 0x80) break;
        }
        if (size - position > kFetchAhead) {
          __builtin_prefetch(b + kFetchAhead);
        }
        const auto source = static_cast<uint8_t>(b[0] - fromOffset);
        const auto destination = static_cast<uint8_t>(b[1] - toOffset);
        nodeData[dataUsed] = source;
        nodeData[dataUsed + 1] = destination;
        dataUsed += 2;
        ++node;
        position += RecordSize;
      }
      ply += node - first;
      plainRun = 0;
      continue;
    }
    DiscardBehind(position, dataUsed);
    const uint8_t* const b = data + position;
    if (size - position > kFetchAhead) {
      __builtin_prefetch(b + kFetchAhead);
    }
    // Place the node. Without a pending entry the slot read is the unused
    // bottom one, and the value is not taken. The choice is made with a
    // mask: a conditional here would be compiled as a jump.
    const int32_t open = lastHasNext ? 0 : -1;
    const auto slot = static_cast<size_t>(top < 0 ? 0 : top);
    ply = Pick(open, pendingPly[slot], ply + 1);
    predecessorBranch = Pick(open, pendingBranch[slot], branch);
    top += open;
    branch -= open;
    if (3 * size_t(branch) + 4 > tableLength) {
      Grow(FTree.FBranchTable);
      table = FTree.FBranchTable.data();
      tableLength = FTree.FBranchTable.size();
    }
    // The entries of the node's branch are written either way: fresh ones
    // when it opens the branch, else the ones it already has.
    branchFirst = Pick(open, node, branchFirst);
    branchParent = Pick(open, predecessorBranch, branchParent);
    branchPly = Pick(open, ply, branchPly);
    int32_t* const entry = table + 3 * size_t(branch);
    entry[0] = branchFirst;
    entry[1] = branchParent;
    entry[2] = branchPly;
    // The record. Its bytes are all read before the node data is written,
    // which may reach them.
    const auto source = static_cast<uint8_t>(b[0] - fromOffset);
    const auto destination = static_cast<uint8_t>(b[1] - toOffset);
    const uint8_t flags = b[2];
    bool hasNext, hasSibling;
    int32_t length;
    if constexpr (RecordSize == 8) {
      hasNext = (flags & 0xF0) != 0;
      hasSibling = (flags & 0x0F) != 0;
      length = static_cast<int32_t>(DecodeU32Le(b + 4));
      position += 8;
    } else {
      hasNext = (flags & 0x80) != 0;
      hasSibling = (flags & 0x40) != 0;
      const bool hasLength = (flags & 0x20) != 0;
      length = hasLength
                   ? static_cast<int32_t>(DecodeU32Le(b + 4) - commentKey)
                   : 0;
      position += hasLength ? 8 : 4;
    }
    nodeData[dataUsed] = source;
    nodeData[dataUsed + 1] = destination;
    dataUsed += 2;
    if (length > 0 && length <= size - position) {
      AddComment(position, dataUsed, node, length);
    }
    // The slot above the top is always there; it is taken only when the
    // record announces an alternative.
    if (top + 1 >= FPendingLength && hasSibling) {
      GrowPending();
      pendingPly = FPendingPly.data();
      pendingBranch = FPendingPredecessorBranch.data();
    }
    pendingPly[top + 1] = ply;
    pendingBranch[top + 1] = predecessorBranch;
    top += hasSibling;
    lastHasNext = hasNext;
    // Counted without a jump, as above.
    bool plain;
    if constexpr (RecordSize == 8) {
      plain = hasNext & !hasSibling & (length == 0);
    } else {
      plain = (flags & 0xE0) == 0x80;
    }
    plainRun = (plainRun + 1) & -static_cast<int32_t>(plain);
    ++node;
  }
  if (node == state.NodeCount) return;
  state.Position = position;
  state.NodeCount = node;
  state.DataUsed = dataUsed;
  state.Ply = ply;
  // As the careful loop leaves it: the branch of the last node read, the
  // predecessor's branch for the node after it.
  state.PredecessorBranch = branch;
  state.Branch = branch;
  state.LastHasNext = lastHasNext;
  FPendingTop = top;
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
inline MoveReader::Record MoveReader::ReadRecord(State& state) const {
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

// Moves the comment of `length` bytes (all in the file) at `position` down
// to the end of the node data, right after node `node`'s squares, where it
// is trimmed and folded; moves `position` past it and `dataUsed` past what
// is kept of it. The node data ends before the comment's own record, so it
// never reaches the bytes still to be read.
void MoveReader::AddComment(int32_t& position, int32_t& dataUsed,
                            int32_t node, int32_t length) {
  char* const text = reinterpret_cast<char*>(NodeData()) + dataUsed;
  const char* const from =
      reinterpret_cast<const char*>(FFile.Data()) + position;
  position += length;
  size_t size = 0;
  if (FCrMayBeTrail) {
    std::memmove(text, from, static_cast<size_t>(length));
    size = FoldComment(text, static_cast<size_t>(length), FCodePage);
  } else {
    size = MoveFolded(text, from, static_cast<size_t>(length));
  }
  if (size == 0) return;
  dataUsed += static_cast<int32_t>(size);
  FTree.FComments[static_cast<size_t>(FTree.FCommentCount++)] = {node,
                                                                 dataUsed};
}

// Makes room for one more pending alternative: the stack's length becomes
// 4096 at the first push and doubles after that; the storage follows, one
// entry longer.
void MoveReader::GrowPending() {
  FPendingLength = FPendingLength == 0 ? kInitialTableLength
                                       : FPendingLength * 2;
  if (static_cast<size_t>(FPendingLength) + 1 > FPendingPly.size()) {
    Grow(FPendingPly);
    Grow(FPendingPredecessorBranch);
  }
}

void MoveReader::PushSibling(int32_t ply, int32_t predecessorBranch) {
  const auto top = static_cast<size_t>(++FPendingTop);
  if (FPendingTop >= FPendingLength) GrowPending();
  FPendingPly[top] = ply;
  FPendingPredecessorBranch[top] = predecessorBranch;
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
  comment.resize(FoldComment(comment.data(), static_cast<size_t>(read),
                             codePage));
  return comment;
}

}  // namespace pelorin
