// The one way the converter writes to standard output: pieces go into a
// 128-byte buffer, written when it fills; a console gets every write at once.
#ifndef PELORIN_PLATFORM_STD_OUT_H_
#define PELORIN_PLATFORM_STD_OUT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.h"
#include "text/text.h"

namespace pelorin {

inline constexpr size_t kStdOutBufferSize = 128;

// Where the buffer goes: standard output, or a test's or the fuzzer's capture.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual platform::StdOutState Open() = 0;
  // Writes all `count` bytes; 0, or an error code.
  virtual int32_t Write(const uint8_t* bytes, size_t count) = 0;
};

// Routes output to `sink` (null: standard output) and starts afresh, with an
// empty buffer, unopened and with no recorded failure.
void ResetStdOut(OutputSink* sink);

// One write statement of `pieces`, in order: each is appended byte for byte
// to the buffer, which is written out whenever it fills; a failed write loses
// the buffer and the rest of the piece being appended, and the next piece
// goes on into the emptied buffer. Then a console is flushed, and a failed
// write (or an output that cannot be opened) raises EInOutError.
void WriteOutPieces(std::span<const std::string_view> pieces);

// The piece that a byte string or a single byte stands for.
inline std::string_view OutPiece(std::string_view bytes) { return bytes; }
inline std::string_view OutPiece(const char& byte) { return {&byte, 1}; }

// WriteOutPieces of the arguments: byte strings and single bytes.
template <typename... Pieces>
void WriteOut(const Pieces&... pieces) {
  const std::string_view views[] = {OutPiece(pieces)...};
  WriteOutPieces(views);
}

// The same as one WriteOut per byte of `bytes`, in order, with the same
// writes and the same failure points.
void WriteOutEachByte(std::string_view bytes);

// One tag line whose value is a run of one-byte writes, all its bytes in
// `line`: the first pieces, of the lengths in `open`, as one write; each
// byte after them up to the last pieces as a write of its own; the last
// pieces, of the lengths in `close`, as one write. At most four pieces each.
// A line that fits in the buffer goes in as one copy.
void WriteOutLine(std::string_view line, std::span<const size_t> open,
                  std::span<const size_t> close);

// At process end: writes what the buffer holds. False when that write failed.
bool FinishStdOut();

// The last-chance report: the buffer is written out, then `report` straight
// after it; failures are ignored, there being nowhere left to tell them.
void WriteStdOutDirect(std::string_view report);

}  // namespace pelorin

#endif  // PELORIN_PLATFORM_STD_OUT_H_
