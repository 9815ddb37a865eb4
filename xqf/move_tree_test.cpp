#include "xqf/move_tree.h"

#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testing/xqf_builder.h"
#include "text/code_page.h"
#include "text/text.h"

namespace pelorin {
namespace {

using namespace std::string_literals;
using testing::XqfGame;
using testing::XqfRecord;

struct NodeRow { int source, destination, branch, ply; };

// A loaded file with a zero header of `version` and the unmasked `body`.
MoveTree ReadBody(uint8_t version, const Text& body, CodePage codePage = 936,
                  XqfKeys keys = {}) {
  Text image(1024, '\0');
  image += body;
  TMemoryStream file = testing::ToStream(image);
  GameRecord record;
  record.Version = version;
  record.Keys = keys;
  return ReadMoveTree(file, record, codePage);
}

std::vector<NodeRow> Rows(const MoveTree& tree) {
  std::vector<NodeRow> rows;
  for (int32_t j = 0; j < tree.NodeCount(); ++j) {
    const std::array<uint8_t, 2> squares = tree.NodeSquares(j);
    rows.push_back({squares[0], squares[1],
                    tree.NodeBranch(j), tree.NodePly(j)});
  }
  return rows;
}

bool operator==(const NodeRow& a, const NodeRow& b) {
  return a.source == b.source && a.destination == b.destination &&
         a.branch == b.branch && a.ply == b.ply;
}

std::vector<int32_t> BranchEntries(const MoveTree& tree) {
  std::vector<int32_t> entries;
  for (int32_t b = 0; b < tree.BranchCount(); ++b) {
    entries.insert(entries.end(), {tree.FirstNode(b), tree.ParentBranch(b),
                                   tree.FirstPly(b)});
  }
  entries.push_back(tree.FirstNode(tree.BranchCount()));
  return entries;
}

// The main line 12-42, 19-27, 10-22 with a variation 77-47, 10-22 for the
// second move; comments on the root and the variation's first move.
const Text kBody10 =
    "\x18\x20\xF0\x00\x07\x00\x00\x00" "Opening"
    "\x24\x4A\xF0\x00\x00\x00\x00\x00"
    "\x2B\x3B\xFF\x00\x00\x00\x00\x00"
    "\x22\x36\x00\x00\x00\x00\x00\x00"
    "\x65\x4F\xF0\x00\x0E\x00\x00\x00" "Quiet\r\nreply\r\n"
    "\x22\x36\x00\x00\x00\x00\x00\x00"s;
const Text kBody18 =
    "\xDC\xEC\xA0\x00\xA2\x15\x00\x00" "Opening"
    "\xE8\x16\x80\x00"
    "\xEF\x07\xC0\x00"
    "\xE6\x02\x00\x00"
    "\x29\x1B\xA0\x00\xA9\x15\x00\x00" "Quiet\r\nreply\r\n"
    "\xE6\x02\x00\x00"s;

XqfKeys ExampleKeys() {
  XqfKeys keys;
  keys.FromKey = 196;
  keys.ToKey = 204;
  keys.CommentKey = 5531;
  return keys;
}

TEST(ReadMoveTreeTest, WorkedExampleGivesTheSameTreeInBothLayouts) {
  const std::vector<NodeRow> expected = {
      {0, 0, 0, 0},   {12, 42, 0, 1}, {19, 27, 0, 2},
      {10, 22, 0, 3}, {77, 47, 1, 2}, {10, 22, 1, 3}};
  const MoveTree trees[] = {ReadBody(10, kBody10),
                            ReadBody(18, kBody18, 936, ExampleKeys())};
  for (const MoveTree& tree : trees) {
    EXPECT_EQ(tree.NodeCount(), 6);
    EXPECT_EQ(tree.BranchCount(), 2);
    EXPECT_EQ(Rows(tree), expected);
    EXPECT_EQ(BranchEntries(tree), (std::vector<int32_t>{0, 0, 0, 4, 0, 2, 6}));
    EXPECT_EQ(tree.NodeComment(0), "Opening");
    EXPECT_EQ(tree.NodeComment(4), "Quiet||reply");
    for (int32_t j : {1, 2, 3, 5}) EXPECT_EQ(tree.NodeComment(j), "") << j;
  }
  EXPECT_EQ(trees[0].NodeCapacity(), 8);
  EXPECT_EQ(trees[1].NodeCapacity(), 13);
}

TEST(ReadMoveTreeTest, BodySizeDecidesCapacityAndFirstRecord) {
  struct Case { uint8_t version; size_t bodySize; int32_t nodes; int32_t capacity; };
  const Case kCases[] = {
      {10, 7, 0, 1}, {10, 8, 1, 1}, {18, 3, 0, 1}, {18, 4, 1, 1},
      {11, 0, 0, 1}, {10, 16, 2, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bodySize);
    // Every record says has-next, so only the data's end stops reading.
    const Text body(c.bodySize, c.version == 10 ? '\x10' : '\x80');
    const Text zeroLength10 = "\x10\x10\x10\x10\0\0\0\0"s;
    Text data = body;
    if (c.version == 10) {
      data.clear();
      while (data.size() + 8 <= c.bodySize) data += zeroLength10;
      data += body.substr(0, c.bodySize - data.size());
    }
    const MoveTree tree = ReadBody(c.version, data);
    EXPECT_EQ(tree.NodeCount(), c.nodes);
    EXPECT_EQ(tree.NodeCapacity(), c.capacity);
    EXPECT_EQ(tree.BranchCount(), 1);
    EXPECT_EQ(tree.FirstNode(1), c.nodes);
  }
  TMemoryStream small = testing::ToStream(Text(600, 'X'));
  EXPECT_EQ(ReadMoveTree(small, GameRecord{}, 936).NodeCount(), 0);
}

TEST(ReadMoveTreeTest, FlagsOfEachLayout) {
  struct Case { uint8_t version; uint8_t flags; int32_t nodes; };
  // Each body: a root with `flags`, then two plain records that end a line.
  const Case kCases[] = {
      {10, 0x10, 2},  // has-next only
      {10, 0x01, 2},  // has-sibling only: the alternative is read
      {10, 0x00, 1},  // neither
      {10, 0xFF, 3},  // both
      {18, 0x1F, 1},  // ignored bits only, and no length field
      {18, 0x80, 2},
      {18, 0x40, 2},
      {18, 0xC0, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.flags));
    Text body;
    if (c.version == 10) {
      body = "\x18\x20"s + static_cast<char>(c.flags) + "\0\0\0\0\0"s +
             "\x18\x20\x00\x00\0\0\0\0"s + "\x18\x20\x00\x00\0\0\0\0"s;
    } else {
      body = "\x18\x20"s + static_cast<char>(c.flags) + "\0"s +
             "\x18\x20\x00\x00"s + "\x18\x20\x00\x00"s;
    }
    EXPECT_EQ(ReadBody(c.version, body).NodeCount(), c.nodes);
  }
  // 0xE0: next, sibling and a length field of 0 that is not a comment.
  const MoveTree tree =
      ReadBody(18, "\x18\x20\xE0\x00\x00\x00\x00\x00"
                   "\x18\x20\x00\x00\x18\x20\x00\x00"s);
  EXPECT_EQ(tree.NodeCount(), 3);
  EXPECT_EQ(tree.BranchCount(), 2);
}

TEST(ReadMoveTreeTest, DamagedCommentLengths) {
  struct Case { const char* name; uint8_t version; Text body; int32_t nodes;
                Text rootComment; };
  const Case kCases[] = {
      {"length equals what is left", 10,
       "\x18\x20\x10\x00\x03\x00\x00\x00" "abc"s, 1, "abc"},
      {"one byte more than left: read as records", 10,
       "\x18\x20\x10\x00\x09\x00\x00\x00"
       "\x18\x20\x00\x00\x00\x00\x00\x00"s, 2, ""},
      {"negative length", 10,
       "\x18\x20\x10\x00\xFF\xFF\xFF\xFF"
       "\x18\x20\x00\x00\x00\x00\x00\x00"s, 2, ""},
      {"only blanks and line ends", 10,
       "\x18\x20\x00\x00\x04\x00\x00\x00" " \r\n\t"s, 1, ""},
      {"comment folding", 10,
       "\x18\x20\x00\x00\x06\x00\x00\x00" "a\r\nb\r\n"s, 1, "a||b"},
      {"lone cr and brackets stay", 10,
       "\x18\x20\x00\x00\x05\x00\x00\x00" "[a\r]x"s, 1, "[a\r]x"},
      {"length field cut short", 18, "\x18\x20\xA0\x00\x05\x00"s, 1, ""},
      {"cut short at 1028 bytes", 18, "\x18\x20\xA0\x00"s, 1, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const MoveTree tree = ReadBody(c.version, c.body);
    EXPECT_EQ(tree.NodeCount(), c.nodes);
    EXPECT_EQ(tree.NodeComment(0), c.rootComment);
    EXPECT_EQ(tree.CommentCount(), c.rootComment.empty() ? 0 : 1);
  }
}

// A line of 40 records, each announcing the next, whose record `damaged`
// carries a comment length of -1: no comment, the next record right behind
// it, and that record the first damaged one, wherever it lies in the line
// (long runs of records without comment go through a loop of their own).
TEST(ReadMoveTreeTest, NegativeLengthMarksTheRecordDamagedInALongLine) {
  for (const int32_t damaged : {5, 31, 32, 35}) {
    SCOPED_TRACE(damaged);
    Text body;
    for (int32_t n = 0; n < 40; ++n) {
      if (n == damaged)
        body += "\x18\x20\xA0\x00\xFF\xFF\xFF\xFF"s;
      else
        body += n < 39 ? "\x18\x20\x80\x00"s : "\x18\x20\x00\x00"s;
    }
    const MoveTree tree = ReadBody(18, body);
    EXPECT_EQ(tree.NodeCount(), 40);
    EXPECT_EQ(tree.FirstDamagedNode(), damaged);
    EXPECT_EQ(tree.CommentCount(), 0);
  }
}

TEST(ReadMoveTreeTest, CommentKeyIsSubtractedFromTheLength) {
  XqfKeys keys;
  keys.CommentKey = 767;
  // Stored 767: length 0. Stored 768: one byte.
  EXPECT_EQ(ReadBody(11, "\x18\x20\x20\x00\xFF\x02\x00\x00" "x"s, 936, keys)
                .NodeComment(0), "");
  EXPECT_EQ(ReadBody(11, "\x18\x20\x20\x00\x00\x03\x00\x00" "x"s, 936, keys)
                .NodeComment(0), "x");
  // Version 1.0 takes the stored length as it is.
  EXPECT_EQ(ReadBody(10, "\x18\x20\x00\x00\x01\x00\x00\x00" "y"s, 936, keys)
                .NodeComment(0), "y");
}

TEST(ReadMoveTreeTest, CrLfOnATrailByteIsNotFolded) {
  // 0x0D is no GBK trail byte, so even after a lead byte it is folded.
  EXPECT_EQ(ReadBody(10, "\x18\x20\x00\x00\x04\x00\x00\x00" "\xB1\r\nx"s)
                .NodeComment(0), "\xB1||x");
}

// Comments read with the tree are trimmed and folded as ReadComment trims
// and folds them: long and short, CR and LF in every arrangement, pairs
// across every block boundary, the comment moved down over itself, and a
// code page whose CR may be a trail byte.
TEST(ReadMoveTreeTest, CommentsFoldAsReadCommentFoldsThem) {
  const char kBytes[] = {'\r', '\n', '\r', '\n', ' ', '\0', 'a', '|', '\xB1',
                         '\x81'};
  std::mt19937 random(1212);
  ByteSet lead;
  lead.Add(0x81);
  InitCodePageTable(932, lead);
  for (const CodePage codePage : {936, 950, 932}) {
    for (int round = 0; round < 3000; ++round) {
      Text raw(random() % 80, ' ');
      for (char& c : raw) c = kBytes[random() % sizeof kBytes];
      Text body = "\x18\x20\x00\x00"s;
      const auto length = static_cast<uint32_t>(raw.size());
      for (int k = 0; k < 4; ++k) {
        body += static_cast<char>(length >> (8 * k));
      }
      body += raw;
      TMemoryStream file = testing::ToStream(raw);
      const Text expected =
          ReadComment(file, static_cast<int32_t>(raw.size()), codePage);
      ASSERT_EQ(ReadBody(10, body, codePage).NodeComment(0), expected)
          << codePage << " " << ::testing::PrintToString(raw);
    }
  }
  InitCodePageTable(0, ByteSet());
}

TEST(ReadCommentTest, SameAsTrimRightAndReplaceAll) {
  // Random texts of the bytes that matter, long enough for pairs across
  // block boundaries, under rows with and without a CR that may be a trail
  // byte.
  const char kBytes[] = {'\r', '\n', ' ', '\0', 'a', '|', '\x81', '\xB1',
                         '\xA4', '\x40'};
  std::mt19937 random(20261212);
  ByteSet lead;
  lead.Add(0x81);
  InitCodePageTable(932, lead);
  for (const CodePage codePage : {936, 950, 1252, 932}) {
    for (int round = 0; round < 2000; ++round) {
      Text raw(random() % 80, ' ');
      for (char& c : raw) c = kBytes[random() % sizeof kBytes];
      Text expected = raw;
      TrimRight(expected);
      ReplaceAll(expected, "\r\n", "||", codePage);
      TMemoryStream file = testing::ToStream(raw);
      EXPECT_EQ(ReadComment(file, static_cast<int32_t>(raw.size()), codePage),
                expected)
          << codePage << " " << ::testing::PrintToString(raw);
    }
  }
  InitCodePageTable(0, ByteSet());
}

// Records in file order with their flags, read through the builder.
MoveTree ReadRecords(std::vector<XqfRecord> records, uint8_t version = 18) {
  XqfGame game;
  game.Version = version;
  game.Records = std::move(records);
  const Text image = testing::BuildXqf(game);
  TMemoryStream file = testing::ToStream(image);
  GameRecord record;
  record.Version = version;
  record.Keys = DeriveXqfKeys(file.Data(), version);
  UnmaskBody(file, version, record.Keys);
  return ReadMoveTree(file, record, 936);
}

XqfRecord R(bool next, bool sibling) {
  XqfRecord r;
  r.HasNext = next;
  r.HasSibling = sibling;
  return r;
}

TEST(ReadMoveTreeTest, SubVariationLeavesItsBranch) {
  // Main: root, m1, m2 (sibling). Branch 1: m2', m3' (sibling), m4'.
  // Branch 2 replaces m3' at ply 3.
  const MoveTree tree = ReadRecords({R(true, false), R(true, false),
                                     R(false, true), R(true, false),
                                     R(true, true), R(false, false),
                                     R(false, false)});
  EXPECT_EQ(tree.BranchCount(), 3);
  EXPECT_EQ(BranchEntries(tree),
            (std::vector<int32_t>{0, 0, 0, 3, 0, 2, 6, 1, 3, 7}));
  EXPECT_EQ(tree.NodePly(6), 3);
  EXPECT_EQ(tree.NodeBranch(6), 2);
}

TEST(ReadMoveTreeTest, LastAnnouncedAlternativeIsReadFirst) {
  // Alternatives announced at plies 1 and 3 of the main line.
  const MoveTree tree = ReadRecords({R(true, false), R(true, true),
                                     R(true, false), R(false, true),
                                     R(false, false), R(false, false)});
  EXPECT_EQ(BranchEntries(tree),
            (std::vector<int32_t>{0, 0, 0, 4, 0, 3, 5, 0, 1, 6}));
}

TEST(ReadMoveTreeTest, AlternativeOfTheRootLeavesTheMainLine) {
  const MoveTree tree = ReadRecords({R(false, true), R(true, false),
                                     R(false, false)});
  EXPECT_EQ(tree.NodeCount(), 3);
  EXPECT_EQ(BranchEntries(tree), (std::vector<int32_t>{0, 0, 0, 1, 0, 0, 3}));
  EXPECT_EQ(tree.NodePly(2), 1);
}

TEST(ReadMoveTreeTest, DataEndingWhileAlternativesPendEndsReading) {
  const MoveTree tree = ReadRecords({R(true, false), R(true, true),
                                     R(true, true)});
  EXPECT_EQ(tree.NodeCount(), 3);
  EXPECT_EQ(tree.BranchCount(), 1);
  EXPECT_EQ(tree.PendingSiblingsLength(), 4096);
}

TEST(ReadMoveTreeTest, BytesAfterTheTreeAreIgnored) {
  XqfGame game;
  game.Version = 10;
  game.Records = {R(false, false)};
  game.TrailingBytes = "\x18\x20\x10\x00\x00\x00\x00\x00garbage"s;
  const Text image = testing::BuildXqf(game);
  TMemoryStream file = testing::ToStream(image);
  GameRecord record;
  record.Version = 10;
  EXPECT_EQ(ReadMoveTree(file, record, 936).NodeCount(), 1);
}

// The branch table as the record flags define it, worked out with a branch
// number stored for every node: a branch's parent is the branch of the node
// after which its first move is played (the main line for the root).
std::vector<int32_t> ReferenceBranchEntries(
    const std::vector<XqfRecord>& records) {
  std::vector<int32_t> entries = {0, 0, 0};
  std::vector<int32_t> nodeBranch;
  std::vector<std::pair<int32_t, int32_t>> pending;  // ply, predecessor
  int32_t ply = -1, predecessor = -1, branch = 0;
  bool lastHasNext = true;
  for (const XqfRecord& r : records) {
    if (!lastHasNext && pending.empty()) break;
    if (lastHasNext) {
      ++ply;
    } else {
      std::tie(ply, predecessor) = pending.back();
      pending.pop_back();
      ++branch;
      const int32_t first = static_cast<int32_t>(nodeBranch.size());
      const int32_t parent =
          predecessor < 0 ? 0 : nodeBranch[static_cast<size_t>(predecessor)];
      entries.insert(entries.end(), {first, parent, ply});
    }
    nodeBranch.push_back(branch);
    if (r.HasSibling) pending.emplace_back(ply, predecessor);
    lastHasNext = r.HasNext;
    predecessor = static_cast<int32_t>(nodeBranch.size()) - 1;
  }
  entries.push_back(static_cast<int32_t>(nodeBranch.size()));
  return entries;
}

TEST(ReadMoveTreeTest, ParentBranchesOfRandomTreesMatchTheNodeLookup) {
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::vector<XqfRecord> records;
    const int count = 1 + static_cast<int>(random() % 300);
    for (int i = 0; i < count; ++i) {
      records.push_back(R(random() % 4 != 0, random() % 3 == 0));
    }
    EXPECT_EQ(BranchEntries(ReadRecords(records)),
              ReferenceBranchEntries(records));
  }
}

TEST(ReadMoveTreeTest, TablesDoubleWhenFull) {
  // A chain of 1365 alternatives: each record both ends its line and
  // announces the next one, so every record after the root opens a branch.
  std::vector<XqfRecord> chain(1366, R(false, true));
  chain.back() = R(false, false);
  const MoveTree tree = ReadRecords(chain, 10);
  EXPECT_EQ(tree.BranchCount(), 1366);
  EXPECT_EQ(tree.BranchTableLength(), 8192);
  EXPECT_EQ(tree.FirstNode(1365), 1365);
  // Each alternative replaces the root's move, so each leaves the main line.
  EXPECT_EQ(tree.ParentBranch(1365), 0);
  chain.pop_back();
  chain.back() = R(false, false);
  EXPECT_EQ(ReadRecords(chain, 10).BranchTableLength(), 4096);

  // 4097 alternatives pending at once.
  std::vector<XqfRecord> pending(4098, R(true, true));
  pending.front() = R(true, false);
  pending.back() = R(false, true);
  const MoveTree wide = ReadRecords(pending);
  EXPECT_EQ(wide.PendingSiblingsLength(), 8192);
}

// A body of several MiB, read while the memory behind the reader is given
// back: every node keeps its squares and every comment its text, among
// lines that end and alternatives that open, in both layouts.
TEST(ReadMoveTreeTest, LargeBodyKeepsEveryNodeAndComment) {
  for (const uint8_t version : {uint8_t{10}, uint8_t{18}}) {
    SCOPED_TRACE(int{version});
    std::mt19937 random(version);
    std::vector<XqfRecord> records;
    std::vector<std::string> comments;
    for (int i = 0; i < 700000; ++i) {
      XqfRecord r;
      r.Source = static_cast<uint8_t>(random() % 90);
      r.Destination = static_cast<uint8_t>(random() % 90);
      r.HasNext = i == 0 || random() % 4 != 0;
      r.HasSibling = random() % 3 == 0;
      if (random() % 64 == 0) {
        const size_t length = 1 + random() % (random() % 8 == 0 ? 3000 : 40);
        r.Comment = std::string(length, static_cast<char>('a' + i % 26));
      }
      records.push_back(r);
    }
    // Then long comments on a line of moves: the node data grows almost as
    // fast as the reader moves on, right up to the end.
    for (int i = 0; i < 2000; ++i) {
      XqfRecord r;
      r.Source = static_cast<uint8_t>(i % 90);
      r.HasNext = true;
      r.Comment = std::string(2000 + i % 7, static_cast<char>('A' + i % 26));
      records.push_back(r);
    }
    const MoveTree tree = ReadRecords(records, version);
    ASSERT_EQ(tree.NodeCount(), static_cast<int32_t>(records.size()));
    EXPECT_EQ(BranchEntries(tree), ReferenceBranchEntries(records));
    int32_t commented = 0;
    for (int32_t j = 0; j < tree.NodeCount(); ++j) {
      const XqfRecord& r = records[static_cast<size_t>(j)];
      ASSERT_EQ(tree.NodeSquares(j)[0], r.Source) << j;
      ASSERT_EQ(tree.NodeSquares(j)[1], r.Destination) << j;
      ASSERT_EQ(tree.NodeComment(j), r.Comment) << j;
      commented += r.Comment.empty() ? 0 : 1;
    }
    EXPECT_EQ(tree.CommentCount(), commented);
  }
}

}  // namespace
}  // namespace pelorin
