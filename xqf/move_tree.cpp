#include "xqf/move_tree.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define PELORIN_SSE2 1
#endif

#include "platform/exceptions.h"
#include "platform/platform.h"
#include "text/code_page.h"
#include "xqf/record.h"

namespace pelorin {
namespace {

// The body was just copied in by the system and is cold in the cache: the
// reader asks for the bytes this far ahead of it, so as not to wait on them.
constexpr int32_t kFetchAhead = 1024;

// Memory is given back in slices of this many bytes: the body behind the
// read position while reading, an old table while it is copied to a larger
// one. A multiple of every page size in use.
constexpr size_t kSliceBytes = size_t{1} << 20;

// The next move of its line, with no alternative and no comment length
// (a negative one is damage, which the main loop marks). Worked out
// without a jump, as the flags of variation-rich games follow no pattern.
inline bool IsPlain(const Record& r) {
  return r.HasNext & !r.HasSibling & (r.CommentLength == 0);
}

// Folds every CR LF of the `length` bytes at `text` to "||", in place, for
// a code page in which CR is never a trail byte: a pair then starts wherever
// CR is followed by LF, no two pairs overlap, and each block of bytes can be
// folded on its own, with the carry of a pair that straddles two blocks.
// The same as ReplaceAll there, sixteen bytes at a time where SSE2 is at
// hand. Every byte of a block is loaded before the block is stored.
void FoldCrLf(char* text, size_t length) {
  size_t i = 0;
  bool carry = false;  // the byte before ended a pair's CR
#ifdef PELORIN_SSE2
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i bar = _mm_set1_epi8('|');
  __m128i carried = _mm_setzero_si128();
  for (; i + 17 <= length; i += 16) {
    auto* const block = reinterpret_cast<__m128i*>(text + i);
    const __m128i bytes = _mm_loadu_si128(block);
    const __m128i next =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 1));
    const __m128i starts =
        _mm_and_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(next, lf));
    const __m128i folded =
        _mm_or_si128(_mm_or_si128(starts, _mm_slli_si128(starts, 1)), carried);
    carried = _mm_srli_si128(starts, 15);
    _mm_storeu_si128(block, _mm_or_si128(_mm_and_si128(folded, bar),
                                         _mm_andnot_si128(folded, bytes)));
  }
  carry = _mm_cvtsi128_si32(carried) != 0;
#endif
  for (; i < length; ++i) {
    const bool starts =
        text[i] == '\r' && i + 1 < length && text[i + 1] == '\n';
    if (starts || carry)
      text[i] = '|';
    carry = starts;
  }
}

// Trims the `length` bytes of a comment at `text` (trailing bytes
// 0x00..0x20 go) and folds every CR LF to "||", in place; returns the
// length left.
size_t FoldComment(char* text, size_t length, CodePage codePage) {
  while (length > 0 && static_cast<uint8_t>(text[length - 1]) <= 0x20) {
    --length;
  }
  if (MayBeTrail('\r', codePage)) {
    ReplaceAll(text, length, "\r\n", "||", codePage);
  } else {
    FoldCrLf(text, length);
  }
  return length;
}

// `whenSet` where `mask` is all ones, `otherwise` where it is zero.
inline int32_t Pick(int32_t mask, int32_t whenSet, int32_t otherwise) {
  return (whenSet & mask) | (otherwise & ~mask);
}

[[noreturn]] void ThrowOutOfMemory() {
  throw EOutOfMemory("Out of memory");
}

template <typename T>
void AllocateOrThrow(ZeroedArray<T>& array, size_t count) {
  if (!array.Allocate(count))
    ThrowOutOfMemory();
}

// Doubles `array` (or makes it `kInitialTableLength` long when empty),
// keeping its entries.
template <typename T>
void Grow(ZeroedArray<T>& array) {
  const size_t length =
      array.empty() ? size_t{kInitialTableLength} : array.size() * 2;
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
      std::lower_bound(
          begin, begin + FCommentCount, j,
          [](const CommentEntry& e, int32_t node) { return e.Node < node; }) -
      begin);
}

int32_t MoveTree::SquaresOffset(int32_t j) const {
  // After the comment of the last commented node before j, two bytes per
  // node.
  const int32_t next = FirstCommentFrom(j);
  if (next == 0)
    return 2 * j;
  const CommentEntry& last = Comment(next - 1);
  return last.End + 2 * (j - last.Node - 1);
}

std::array<uint8_t, 2> MoveTree::NodeSquares(int32_t j) const {
  const uint8_t* squares = FNodeData + SquaresOffset(j);
  return {squares[0], squares[1]};
}

std::string_view MoveTree::NodeComment(int32_t j) const {
  const int32_t i = FirstCommentFrom(j);
  if (i == FCommentCount || CommentNode(i) != j)
    return {};
  return CommentText(i);
}

std::string_view MoveTree::CommentText(int32_t i) const {
  // After the node's squares, which follow the comment before it.
  const CommentEntry& entry = Comment(i);
  int32_t squares = 2 * entry.Node;
  if (i > 0) {
    const CommentEntry& before = Comment(i - 1);
    squares = before.End + 2 * (entry.Node - before.Node - 1);
  }
  const int32_t begin = squares + 2;
  return {reinterpret_cast<const char*>(FNodeData) + begin,
          static_cast<size_t>(entry.End - begin)};
}

MoveTree::SquareWalk::SquareWalk(const MoveTree& tree, int32_t first)
    : FTree(tree), FNode(first) {
  FNextComment = tree.FirstCommentFrom(first);
  FOffset = tree.FNodeCount > first ? tree.SquaresOffset(first) : 0;
  FindRunEnd();
}

// One forward pass over the records in file order. The node data is written
// into the file's own memory from the start of the body, behind the records
// still to be read: it grows by at most as many bytes as the reader passes.
class MoveReader {
 public:
  MoveReader(TMemoryStream& file, const GameRecord& record, CodePage codePage)
      : FFile(file),
        FData(file.Data()),
        FSize(file.Size()),
        FKeys(record.Keys),
        FCodePage(codePage) {}

  MoveTree Read(uint8_t version);

 private:
  // Where reading stands.
  struct Cursor {
    int32_t Position = kBodyOffset;
    int32_t NodeCount = 0;
    int32_t DataUsed = 0;  // bytes of node data gathered so far
    int32_t Ply = -1;
    int32_t Branch = 0;
    bool LastHasNext = true;
    bool Open = false;  // alternatives still pending where reading stopped
  };

  // The file as the reading loop holds it: locals, which the byte stores of
  // the node data cannot force to be read again.
  struct Body {
    uint8_t* Data;
    int32_t Size;
    RecordKeys Keys;
  };

  // The growing tables as the reading loop holds them, and the entries of
  // the branch being read, written again for every node.
  struct Stacks {
    int32_t* Table;
    size_t TableLength;
    int32_t* PendingPly;
    int32_t* PendingBranch;
    int32_t Top = -1;
    int32_t First = 0, Parent = 0, Ply = 0;
  };

  void MakeTree(int32_t recordSize);
  template <Layout L>
  void ReadRecords(Cursor& cursor);
  // A function of its own, as the loop's branch predictor and registers are
  // tuned for: its instantiation is visible outside this file (the layouts
  // are xqf/record.h's), and GCC would otherwise inline it into
  // ReadRecords, at about 13 % more instructions on move-heavy bodies.
  template <Layout L>
  [[gnu::noinline]] Cursor ReadPlainRun(Cursor at);
  Body LoopBody() const;
  template <Layout L>
  static Record FetchRecord(const Body& body, int32_t position);
  static void StoreSquares(const Body& body, Cursor& at, const Record& r);
  int32_t PlaceNode(Cursor& at, Stacks& s);
  void PushSibling(int32_t ply, int32_t predecessorBranch, bool hasSibling,
                   Stacks& s);
  int32_t AddComment(int32_t position, int32_t dataUsed, int32_t node,
                     int32_t length);
  void GrowPending();
  void GiveBackBehind(const Cursor& at);
  void Finish(const Cursor& at);

  TMemoryStream& FFile;
  uint8_t* const FData;
  const int32_t FSize;
  const XqfKeys& FKeys;
  const CodePage FCodePage;
  MoveTree FTree;
  // The pending alternatives: ply, and the branch of the predecessor, which
  // is all that the predecessor's node number would be looked up for. The
  // stack's length is FPendingLength (0 until the first push, then 4096 and
  // doubling); its storage holds one entry more, so that the slot above the
  // top can always be written, and is there from the start.
  ZeroedArray<int32_t> FPendingPly, FPendingPredecessorBranch;
  int32_t FPendingLength = 0;
  // The file's bytes from FGivenBackBegin to FGivenBackEnd are given back;
  // the next look for more is due at FNextGiveBack.
  size_t FGivenBackBegin = 0, FGivenBackEnd = 0;
  size_t FNextGiveBack = 2 * kSliceBytes;
};

MoveTree MoveReader::Read(uint8_t version) {
  const Layout layout = version == 10 ? Layout::Plain : Layout::Keyed;
  MakeTree(layout == Layout::Plain ? kRecordSize<Layout::Plain>
                                   : kRecordSize<Layout::Keyed>);
  Cursor at;
  if (layout == Layout::Plain) {
    ReadRecords<Layout::Plain>(at);
  } else {
    ReadRecords<Layout::Keyed>(at);
  }
  Finish(at);
  return std::move(FTree);
}

void MoveReader::MakeTree(int32_t recordSize) {
  const int32_t body = std::max(FSize - kBodyOffset, 0);
  FTree.FNodeCapacity = std::max(body / recordSize, 1);
  AllocateOrThrow(FTree.FBranchTable, kInitialTableLength);
  // A commented record takes at least 9 bytes: 8 of record and length, and
  // one of text.
  AllocateOrThrow(FTree.FComments, static_cast<size_t>(std::max(body / 9, 1)));
  AllocateOrThrow(FPendingPly, kInitialTableLength + 1);
  AllocateOrThrow(FPendingPredecessorBranch, kInitialTableLength + 1);
}

// Whether a node continues its line or opens a branch, and whether it
// announces an alternative, decides no jump: both ways are worked out and
// one is picked, since the flags of variation-rich games follow no pattern
// that a branch predictor could learn. What the loop carries lives in
// locals, which the byte stores of the node data cannot force to memory.
template <Layout L>
void MoveReader::ReadRecords(Cursor& cursor) {
  Cursor at = cursor;
  const Body body = LoopBody();
  Stacks stacks{FTree.FBranchTable.data(), FTree.FBranchTable.size(),
                FPendingPly.data(), FPendingPredecessorBranch.data()};
  // Plain records in a row so far: each the next move of its line, with no
  // alternative and no comment. A long run of them, the bulk of most
  // bodies, goes through a tighter loop; short runs, as in variation-rich
  // games, stay here, so that the choice itself is predictable.
  int32_t plainRun = 0;
  while (at.Position < body.Size && (at.LastHasNext | (stacks.Top >= 0)) &&
         body.Size - at.Position >= kRecordSize<L>) {
    if (plainRun >= 32) {
      at = ReadPlainRun<L>(at);
      plainRun = 0;
      continue;
    }
    const int32_t predecessorBranch = PlaceNode(at, stacks);
    const Record r = FetchRecord<L>(body, at.Position);
    at.Position += r.Size;
    // The record's bytes are all read: the node data may reach them.
    StoreSquares(body, at, r);
    if (r.CommentLength > 0 && r.CommentLength <= body.Size - at.Position) {
      at.DataUsed =
          AddComment(at.Position, at.DataUsed, at.NodeCount, r.CommentLength);
      at.Position += r.CommentLength;
    } else if (r.CommentLength != 0 && FTree.FFirstDamagedNode < 0) {
      FTree.FFirstDamagedNode = at.NodeCount;
    }
    PushSibling(at.Ply, predecessorBranch, r.HasSibling, stacks);
    at.LastHasNext = r.HasNext;
    ++at.NodeCount;
    plainRun = (plainRun + 1) & -static_cast<int32_t>(IsPlain(r));
    if (static_cast<size_t>(at.Position) >= FNextGiveBack)
      GiveBackBehind(at);
  }
  at.Open = stacks.Top >= 0;
  cursor = at;
}

// Reads plain records from `at` on, up to the first that is not plain.
template <Layout L>
MoveReader::Cursor MoveReader::ReadPlainRun(Cursor at) {
  const Body body = LoopBody();
  const int32_t first = at.NodeCount;
  while (body.Size - at.Position >= kRecordSize<L>) {
    const Record r = FetchRecord<L>(body, at.Position);
    if (!IsPlain(r))
      break;
    at.Position += r.Size;
    StoreSquares(body, at, r);
    ++at.NodeCount;
  }
  at.Ply += at.NodeCount - first;
  if (static_cast<size_t>(at.Position) >= FNextGiveBack)
    GiveBackBehind(at);
  return at;
}

MoveReader::Body MoveReader::LoopBody() const {
  return {FData, FSize, {FKeys.FromKey, FKeys.ToKey, FKeys.CommentKey}};
}

// The record at `position`, asking for the bytes further ahead on the way.
template <Layout L>
inline Record MoveReader::FetchRecord(const Body& body, int32_t position) {
  if (body.Size - position > kFetchAhead) {
    __builtin_prefetch(body.Data + position + kFetchAhead);
  }
  return DecodeRecord<L>(body.Data + position, body.Size - position, body.Keys);
}

inline void MoveReader::StoreSquares(const Body& body, Cursor& at,
                                     const Record& r) {
  uint8_t* const squares = body.Data + kBodyOffset + at.DataUsed;
  squares[0] = r.Source;
  squares[1] = r.Destination;
  at.DataUsed += 2;
}

// Places the node about to be read: the next move of the line, or the
// pending alternative on top, which opens a branch. Without a pending entry
// the slot read is the unused bottom one, and its value is not taken. The
// branch's entries are written either way: fresh ones when the node opens
// it, else the ones it has. Returns the branch of the node's predecessor.
[[gnu::always_inline]] inline int32_t MoveReader::PlaceNode(Cursor& at,
                                                            Stacks& s) {
  const int32_t open = -static_cast<int32_t>(!at.LastHasNext);
  const auto slot = static_cast<size_t>(s.Top < 0 ? 0 : s.Top);
  at.Ply = Pick(open, s.PendingPly[slot], at.Ply + 1);
  const int32_t predecessorBranch =
      Pick(open, s.PendingBranch[slot], at.Branch);
  s.Top += open;
  at.Branch -= open;
  // Room for the branch's three entries and the sentinel behind them.
  if (3 * static_cast<size_t>(at.Branch) + 4 > s.TableLength) {
    Grow(FTree.FBranchTable);
    s.Table = FTree.FBranchTable.data();
    s.TableLength = FTree.FBranchTable.size();
  }
  s.First = Pick(open, at.NodeCount, s.First);
  s.Parent = Pick(open, predecessorBranch, s.Parent);
  s.Ply = Pick(open, at.Ply, s.Ply);
  int32_t* const entry = s.Table + 3 * static_cast<size_t>(at.Branch);
  entry[0] = s.First;
  entry[1] = s.Parent;
  entry[2] = s.Ply;
  return predecessorBranch;
}

// The slot above the top is always written; it is taken only when the
// record announces an alternative. A full stack, the one case that jumps,
// is tested first: the flag follows no pattern.
[[gnu::always_inline]] inline void MoveReader::PushSibling(
    int32_t ply, int32_t predecessorBranch, bool hasSibling, Stacks& s) {
  if (s.Top + 1 >= FPendingLength && hasSibling) {
    GrowPending();
    s.PendingPly = FPendingPly.data();
    s.PendingBranch = FPendingPredecessorBranch.data();
  }
  const auto slot = static_cast<size_t>(s.Top + 1);
  s.PendingPly[slot] = ply;
  s.PendingBranch[slot] = predecessorBranch;
  s.Top += hasSibling ? 1 : 0;
}

// Moves the comment of `length` bytes at `position` (all in the file) down
// to `dataUsed`, the end of the node data, right after node `node`'s
// squares, where it is trimmed and folded; returns the new end of the node
// data. The node data ends before the comment's own record, so it never
// reaches bytes still to be read.
int32_t MoveReader::AddComment(int32_t position, int32_t dataUsed, int32_t node,
                               int32_t length) {
  char* const text = reinterpret_cast<char*>(FData + kBodyOffset) + dataUsed;
  std::memmove(text, FData + position, static_cast<size_t>(length));
  const size_t kept = FoldComment(text, static_cast<size_t>(length), FCodePage);
  if (kept == 0)
    return dataUsed;
  dataUsed += static_cast<int32_t>(kept);
  FTree.FComments[static_cast<size_t>(FTree.FCommentCount++)] = {node,
                                                                 dataUsed};
  return dataUsed;
}

// Makes room for one more pending alternative: the stack's length becomes
// 4096 at the first push and doubles after that; the storage follows, one
// entry longer.
void MoveReader::GrowPending() {
  FPendingLength =
      FPendingLength == 0 ? kInitialTableLength : FPendingLength * 2;
  if (static_cast<size_t>(FPendingLength) + 1 > FPendingPly.size()) {
    Grow(FPendingPly);
    Grow(FPendingPredecessorBranch);
  }
}

// The file's memory between the furthest end the node data can reach and the
// read position is never read or written again: giving it back leaves room
// for the tree, which can outgrow the body (a branch per record costs 12
// bytes of branch table). Looked into after every slice read.
void MoveReader::GiveBackBehind(const Cursor& at) {
  const auto position = static_cast<size_t>(at.Position);
  FNextGiveBack = position + kSliceBytes;
  // The node data grows by at most as many bytes as the reader passes, so
  // the range only widens: its start never rises, its end never falls.
  const size_t reach = static_cast<size_t>(kBodyOffset + at.DataUsed) +
                       static_cast<size_t>(FSize - at.Position);
  const size_t begin = (reach + kSliceBytes - 1) / kSliceBytes * kSliceBytes;
  const size_t end = position / kSliceBytes * kSliceBytes;
  if (begin >= end)
    return;
  if (FGivenBackBegin == FGivenBackEnd)
    FGivenBackBegin = FGivenBackEnd = end;
  if (begin < FGivenBackBegin) {
    platform::DiscardPages(FData + begin, FGivenBackBegin - begin);
    FGivenBackBegin = begin;
  }
  if (end > FGivenBackEnd) {
    platform::DiscardPages(FData + FGivenBackEnd, end - FGivenBackEnd);
    FGivenBackEnd = end;
  }
}

void MoveReader::Finish(const Cursor& at) {
  FFile.Seek(at.Position);
  FTree.FNodeCount = at.NodeCount;
  FTree.FBranchCount = at.Branch + 1;
  FTree.FBranchTable[3 * size_t(FTree.FBranchCount)] = at.NodeCount;
  FTree.FPendingLength = FPendingLength;
  FTree.FEndedInsideGame = at.LastHasNext || at.Open;
  if (at.DataUsed == 0)
    return;
  // The tree keeps the file's memory for the node data gathered at its
  // start and gives back the rest now, rather than when the file goes.
  FTree.FFileMemory = FFile.TakeBytes();
  uint8_t* const memory = FTree.FFileMemory.data();
  FTree.FNodeData = memory + kBodyOffset;
  const auto used = static_cast<size_t>(kBodyOffset + at.DataUsed);
  platform::DiscardPages(memory + used, FTree.FFileMemory.size() - used);
}

MoveTree ReadMoveTree(TMemoryStream& file, const GameRecord& record,
                      CodePage codePage) {
  return MoveReader(file, record, codePage).Read(record.Version);
}

Text ReadComment(TMemoryStream& file, int32_t length, CodePage codePage) {
  if (length <= 0)
    return Text();
  Text comment(static_cast<size_t>(length), '\0');
  const int32_t read =
      file.Read(reinterpret_cast<uint8_t*>(comment.data()), length);
  comment.resize(
      FoldComment(comment.data(), static_cast<size_t>(read), codePage));
  return comment;
}

}  // namespace pelorin
