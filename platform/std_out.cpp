#include "platform/std_out.h"

#include <algorithm>
#include <cstring>

#include "platform/exceptions.h"

namespace pelorin {
namespace {

class PlatformSink : public OutputSink {
 public:
  platform::StdOutState Open() override { return platform::OpenStdOut(); }
  int32_t Write(const uint8_t* bytes, size_t count) override {
    return platform::WriteStdOut(bytes, count);
  }
};

PlatformSink gPlatformSink;
OutputSink* gSink = &gPlatformSink;

}  // namespace

void ResetStdOut(OutputSink* sink) {
  gSink = sink != nullptr ? sink : &gPlatformSink;
  internal::gStdOut = internal::StdOutChannel{};
}

namespace internal {

bool OpenChannel() {
  StdOutChannel& out = gStdOut;
  if (!out.Opened) {
    const platform::StdOutState state = gSink->Open();
    if (state.OpenError != 0) {
      out.Failure = state.OpenError;
      return false;
    }
    out.Opened = true;
    out.IsTerminal = state.IsTerminal;
  }
  return true;
}

bool FlushBuffer() {
  StdOutChannel& out = gStdOut;
  const size_t count = out.Count;
  out.Count = 0;
  if (count == 0) return true;
  const int32_t error = gSink->Write(out.Buffer, count);
  if (error == 0) return true;
  out.Failure = error;
  return false;
}

void AppendLongPiece(std::string_view bytes) {
  StdOutChannel& out = gStdOut;
  while (!bytes.empty()) {
    const size_t room = kStdOutBufferSize - out.Count;
    const size_t n = std::min(room, bytes.size());
    std::memcpy(out.Buffer + out.Count, bytes.data(), n);
    out.Count += n;
    bytes.remove_prefix(n);
    // A failed write loses the rest of the piece being appended.
    if (out.Count == kStdOutBufferSize && !FlushBuffer()) return;
  }
}

size_t CommitFilling(size_t length) {
  StdOutChannel& out = gStdOut;
  const size_t filling = kStdOutBufferSize - 1 - out.Count;
  const size_t past = out.Count + length - kStdOutBufferSize;
  out.Count = kStdOutBufferSize;
  if (!FlushBuffer()) return filling;
  // Fewer than kStdOutBufferSize bytes; all of them are moved, a copy of
  // fixed size being cheaper than one of the exact size.
  std::memcpy(out.Buffer, out.Buffer + kStdOutBufferSize, kStdOutBufferSize);
  out.Count = past;
  return kFormattedOk;
}

void FinishWrite() {
  StdOutChannel& out = gStdOut;
  if (out.Opened && out.IsTerminal) FlushBuffer();
  if (out.Failure == 0) return;
  const int32_t code = out.Failure;
  out.Failure = 0;
  throw EInOutError(platform::InOutErrorMessage(code));
}

}  // namespace internal

void WriteOutEachByte(std::string_view bytes) {
  internal::StdOutChannel& out = internal::gStdOut;
  if (!out.Opened || out.IsTerminal || out.Failure != 0) {
    for (const char byte : bytes) WriteOut(byte);
    return;
  }
  // Byte by byte, only the write that fills the buffer flushes it, and its
  // failure is raised before the next byte is appended.
  while (!bytes.empty()) {
    const size_t n = std::min(kStdOutBufferSize - out.Count, bytes.size());
    std::memcpy(out.Buffer + out.Count, bytes.data(), n);
    out.Count += n;
    bytes.remove_prefix(n);
    if (out.Count == kStdOutBufferSize) internal::FlushBuffer();
    internal::EndWrite();
  }
}

void FinishFailedWrite(std::string_view rest) {
  internal::StdOutChannel& out = internal::gStdOut;
  // `rest` lies past the buffer's end, and is shorter than the buffer.
  if (!rest.empty()) std::memcpy(out.Buffer, rest.data(), rest.size());
  out.Count = rest.size();
  internal::EndWrite();
}

bool FinishStdOut() {
  internal::StdOutChannel& out = internal::gStdOut;
  if (!out.Opened || out.Count == 0) return true;
  const bool ok = internal::FlushBuffer();
  out.Failure = 0;
  return ok;
}

void WriteStdOutDirect(std::string_view report) {
  internal::StdOutChannel& out = internal::gStdOut;
  if (internal::OpenChannel()) {
    internal::FlushBuffer();
    gSink->Write(reinterpret_cast<const uint8_t*>(report.data()),
                 report.size());
  }
  out.Failure = 0;
}

}  // namespace pelorin
