/*
 * Tests the standard-output buffer through an OutputCapture sink. They pin down when bytes reach
 * the sink, what write sizes it sees, and at which write EInOutError is raised. A file or pipe
 * gets only full 128-byte buffers until Finish, while a console gets each write statement at once.
 * The fast paths WriteOutEachByte and WriteOutLine are checked against their one-write-at-a-time
 * equivalents by comparing what OutcomeOfWrites records over console or file, buffer prefix and
 * failing write.
 */
#include "platform/std_out.h"

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "testing/output_capture.h"

namespace pelorin {
namespace {

using testing::OutcomeOfWrites;
using testing::OutputCapture;
using testing::WriteOutcome;

TEST(WriteOutTest, FileOrPipeGetsFullBuffersOnly) {
  OutputCapture capture;
  for (int i = 0; i < 300; ++i) WriteOut('x');
  // 300 one-byte writes fill the buffer twice, so only two full writes reach the sink; the last
  // 300 - 256 = 44 bytes wait for Finish.
  EXPECT_EQ(capture.WriteSizes(), (std::vector<size_t>{128, 128}));
  EXPECT_EQ(capture.Finish(), std::string(300, 'x'));
  EXPECT_EQ(capture.WriteSizes(), (std::vector<size_t>{128, 128, 44}));
}

TEST(WriteOutTest, ConsoleGetsEveryWriteAtOnce) {
  OutputCapture console(/*isTerminal=*/true);
  WriteOut(std::string_view("ab"), 'c', std::string_view("de"));
  WriteOut('f');
  // The three pieces of the first statement reach the console together as 5 bytes at its end, and
  // 'f' follows as its own write.
  EXPECT_EQ(console.WriteSizes(), (std::vector<size_t>{5, 1}));
  EXPECT_EQ(console.Written(), "abcdef");
}

TEST(WriteOutTest, PiecesKeepEveryByte) {
  OutputCapture capture;
  const std::string big(300, '\0');
  // The 300-byte piece spans more than one buffer, so Append must loop across fills while keeping
  // zero and 0xFF bytes.
  WriteOut(std::string_view("\xFF"), big, '\0');
  EXPECT_EQ(capture.Finish(), "\xFF" + big + std::string(1, '\0'));
}

TEST(WriteOutTest, FailedWriteRaisesAtTheEndOfThatWrite) {
  OutputCapture capture;
  // The first write to the sink fails with code 28, as the expected message shows.
  capture.FailWritesAfter(0, 28);
  WriteOut(std::string(100, 'a'));  // still in the buffer
  try {
    // 100 a's plus 28 b's fill the buffer, and that write fails. The a's, those 28 b's and the
    // other 72 b's are lost, "tail" goes into the emptied buffer, and the failure is raised at the
    // statement's end.
    WriteOut(std::string(100, 'b'), std::string_view("tail"));
    FAIL() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), "I/O error 28");
    EXPECT_STREQ(e.ClassName(), "EInOutError");
  }
  // The buffer and the rest of the failing piece are lost; "tail" went on
  // into the emptied buffer, and the failure was cleared.
  capture.FailWritesAfter(SIZE_MAX, 0, 0);
  WriteOut('!');
  EXPECT_EQ(capture.Finish(), "tail!");
}

TEST(WriteOutTest, ConsoleFailureRaisesAtOnce) {
  OutputCapture console(/*isTerminal=*/true);
  // On a console each statement is written at once, so the second statement's own write fails and
  // raises.
  console.FailWritesAfter(1, 5);
  WriteOut('a');
  EXPECT_THROW(WriteOut('b'), EInOutError);
}

TEST(WriteOutTest, UnopenableStandardOutputIsError105EveryTime) {
  OutputCapture capture;
  // A failed open leaves the channel unopened, so each statement tries again and raises 105 again,
  // and nothing is ever written.
  capture.FailOpen(platform::kStdOutOpenError);
  for (int i = 0; i < 2; ++i) {
    try {
      WriteOut(std::string_view("x"));
      FAIL() << "no exception";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Message(), "I/O error 105");
    }
  }
  EXPECT_EQ(capture.Finish(), "");
}

// `size` bytes a, b, c ... z, a, b ...
Text Letters(size_t size) {
  Text bytes;
  for (size_t i = 0; i < size; ++i) bytes += static_cast<char>('a' + i % 26);
  return bytes;
}

TEST(WriteOutEachByteTest, SameAsOneWriteOutPerByte) {
  for (const bool isTerminal : {false, true}) {
    for (const size_t okWrites : {size_t{0}, size_t{1}, size_t{3}, SIZE_MAX}) {
      for (const size_t failCount : {size_t{1}, SIZE_MAX}) {
        for (const size_t prefix : std::initializer_list<size_t>{0, 5, 127}) {
          for (const size_t size :
               std::initializer_list<size_t>{1, 4, 122, 123, 128, 300, 1000}) {
            SCOPED_TRACE(::testing::Message()
                         << "terminal " << isTerminal << ", ok writes "
                         << okWrites << ", failures " << failCount
                         << ", prefix " << prefix << ", size " << size);
            const Text bytes = Letters(size);
            const WriteOutcome perByte =
                OutcomeOfWrites(isTerminal, okWrites, failCount, prefix, [&] {
                  for (const char byte : bytes) WriteOut(byte);
                });
            const WriteOutcome inRuns =
                OutcomeOfWrites(isTerminal, okWrites, failCount, prefix,
                                [&] { WriteOutEachByte(bytes); });
            EXPECT_EQ(inRuns, perByte);
          }
        }
      }
    }
  }
}

// A tag line in one call writes and fails exactly as its writes one after
// the other do: the open pieces, each byte of the run, the close pieces,
// whichever byte fills the buffer and whichever write fails.
TEST(WriteOutLineTest, SameAsItsWritesOneAfterTheOther) {
  struct Shape { std::vector<size_t> open; size_t run; std::vector<size_t> close; };
  const Shape kShapes[] = {
      {{1, 20}, 8, {2, 20, 2}},  // a variation line
      {{18}, 40, {21}},          // a main line
      {{1, 20}, 0, {2, 20, 2}},  // no move
      {{3, 0, 5}, 100, {0, 7}},  // empty pieces, longer than the room
      {{40, 40}, 60, {40}},      // longer than the buffer
  };
  for (const Shape& shape : kShapes) {
    size_t size = shape.run;
    for (const size_t n : shape.open) size += n;
    for (const size_t n : shape.close) size += n;
    const Text line = Letters(size);
    const auto oneByOne = [&] {
      std::string_view rest = line;
      std::vector<std::string_view> pieces;
      for (const size_t n : shape.open) {
        pieces.push_back(rest.substr(0, n));
        rest.remove_prefix(n);
      }
      WriteOutPieces(pieces);
      for (size_t i = 0; i < shape.run; ++i) WriteOut(rest[i]);
      rest.remove_prefix(shape.run);
      pieces.clear();
      for (const size_t n : shape.close) {
        pieces.push_back(rest.substr(0, n));
        rest.remove_prefix(n);
      }
      WriteOutPieces(pieces);
    };
    const auto inOneCall = [&] {
      WriteOutLine(line, shape.open, shape.close);
    };
    for (const bool isTerminal : {false, true}) {
      // Stepping the prefix through every fill level moves the byte that fills the buffer across
      // each open piece, the run and each close piece.
      for (size_t prefix = 0; prefix < kStdOutBufferSize; ++prefix) {
        for (const size_t okWrites : {size_t{0}, size_t{1}, SIZE_MAX}) {
          SCOPED_TRACE(::testing::Message()
                       << "size " << size << ", terminal " << isTerminal
                       << ", prefix " << prefix << ", ok writes " << okWrites);
          ASSERT_EQ(OutcomeOfWrites(isTerminal, okWrites, 1, prefix, inOneCall),
                    OutcomeOfWrites(isTerminal, okWrites, 1, prefix, oneByOne));
        }
      }
    }
  }
}

TEST(WriteOutEachByteTest, UnopenableStandardOutputRaisesAtTheFirstByte) {
  OutputCapture capture;
  capture.FailOpen(platform::kStdOutOpenError);
  // Output that was never opened does not buffer quietly, so the first byte goes through WriteOut
  // and raises.
  EXPECT_THROW(WriteOutEachByte("abc"), EInOutError);
  EXPECT_EQ(capture.Finish(), "");
}

TEST(FinishStdOutTest, ReportsAFailedFinalWrite) {
  OutputCapture capture;
  capture.FailWritesAfter(0, 32);
  WriteOut(std::string_view("short"));
  // "short" stays in the buffer until FinishStdOut, whose flush is the sink's first write and
  // fails.
  EXPECT_FALSE(FinishStdOut());
}

}  // namespace
}  // namespace pelorin
