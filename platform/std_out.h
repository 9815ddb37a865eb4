// The one way the converter writes to standard output: pieces go into a
// 128-byte buffer, written when it fills; a console gets every write at once.
#ifndef PELORIN_PLATFORM_STD_OUT_H_
#define PELORIN_PLATFORM_STD_OUT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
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

namespace internal {

struct StdOutChannel {
  // The buffer, and behind it as many bytes again and 64 more, which a
  // writer may format into (FormatRoom); nothing is written out from there.
  uint8_t Buffer[2 * kStdOutBufferSize + 64];
  size_t Count = 0;
  bool Opened = false;
  bool IsTerminal = false;
  int32_t Failure = 0;  // the recorded failure of this write, 0 if none
};
inline StdOutChannel gStdOut;

bool OpenChannel();  // opens at the first write; false while it cannot
size_t CommitFilling(size_t length);  // CommitFormatted when the bytes fill
bool FlushBuffer();  // writes the buffer out; false, recorded, on failure
void FinishWrite();  // flush on a console, then raise a recorded failure

// The per-write checks, inline: a write to an open file or pipe with no
// failure costs two tests.
inline bool BeginWrite() { return gStdOut.Opened || OpenChannel(); }
inline void EndWrite() {
  if (gStdOut.IsTerminal || gStdOut.Failure != 0) FinishWrite();
}

inline void AppendPiece(char byte) {
  StdOutChannel& out = gStdOut;
  out.Buffer[out.Count++] = static_cast<uint8_t>(byte);
  if (out.Count == kStdOutBufferSize) FlushBuffer();
}
void AppendLongPiece(std::string_view bytes);
// A piece that leaves room in the buffer is copied in place; only one that
// fills it takes the loop that flushes.
inline void AppendPiece(std::string_view bytes) {
  StdOutChannel& out = gStdOut;
  if (bytes.size() < kStdOutBufferSize - out.Count) {
    if (bytes.empty()) return;  // an empty view may have no data at all
    std::memcpy(out.Buffer + out.Count, bytes.data(), bytes.size());
    out.Count += bytes.size();
    return;
  }
  AppendLongPiece(bytes);
}

}  // namespace internal

// One write statement: every piece (a byte string or a single byte) is
// appended byte for byte; then a console is flushed and a failed write raises
// EInOutError "I/O error %d".
template <typename... Pieces>
void WriteOut(const Pieces&... pieces) {
  if (internal::BeginWrite()) (internal::AppendPiece(pieces), ...);
  internal::EndWrite();
}

// The same as one WriteOut per byte of `bytes`, in order, with the same
// writes and the same failure points; a file or pipe takes the bytes in
// runs up to the buffer's end instead of one at a time.
void WriteOutEachByte(std::string_view bytes);

// The free bytes of the buffer that a writer may format bytes into, each
// byte counting as a WriteOut of its own, with nothing written out: all but
// the last free byte on an open file or pipe with no failure pending, else
// none. The byte that fills the buffer goes through WriteOut as ever.
inline std::span<uint8_t> EachByteRoom() {
  internal::StdOutChannel& out = internal::gStdOut;
  if (!out.Opened || out.IsTerminal || out.Failure != 0) return {};
  return {out.Buffer + out.Count, kStdOutBufferSize - 1 - out.Count};
}

// Takes the first `count` bytes of EachByteRoom() as written.
inline void CommitEachByte(size_t count) { internal::gStdOut.Count += count; }

// Where a writer may format up to kStdOutBufferSize bytes that stand for a
// run of WriteOuts, in one go, and scribble up to 64 bytes past them: the
// buffer's free end, running on past the buffer's end. Null unless standard
// output is an open file or pipe with no failure pending; the writer then
// uses WriteOut.
inline uint8_t* FormatRoom() {
  internal::StdOutChannel& out = internal::gStdOut;
  if (!out.Opened || out.IsTerminal || out.Failure != 0) return nullptr;
  return out.Buffer + out.Count;
}

inline constexpr size_t kFormattedOk = SIZE_MAX;

// Takes the `length` bytes (at most kStdOutBufferSize) formatted at
// FormatRoom() as the WriteOuts they stand for would append them: when they
// fill the buffer, it is written out and the bytes past it move to its
// start. Returns kFormattedOk; or, when that write failed, the offset among
// the bytes of the one that filled the buffer: the buffer is then empty and
// the failure recorded, and the caller ends the WriteOut that the byte
// belongs to with FinishFailedWrite.
inline size_t CommitFormatted(size_t length) {
  internal::StdOutChannel& out = internal::gStdOut;
  if (out.Count + length < kStdOutBufferSize) {
    out.Count += length;
    return kFormattedOk;
  }
  return internal::CommitFilling(length);
}

// Ends the WriteOut whose byte filled the buffer in a failed write, after
// CommitFormatted: `rest`, the pieces that follow that byte's piece in its
// WriteOut (formatted bytes past the buffer's end, or none), go into the
// emptied buffer, and the failure is raised.
void FinishFailedWrite(std::string_view rest);

// At process end: writes what the buffer holds. False when that write failed.
bool FinishStdOut();

// The last-chance report: the buffer is written out, then `report` straight
// after it; failures are ignored, there being nowhere left to tell them.
void WriteStdOutDirect(std::string_view report);

}  // namespace pelorin

#endif  // PELORIN_PLATFORM_STD_OUT_H_
