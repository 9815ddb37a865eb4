#include "platform/std_out.h"

#include <algorithm>
#include <array>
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
// Each thread writes through its own sink and buffer: the batch command
// converts several files at once, each into its own document.
thread_local OutputSink* gSink = &gPlatformSink;

struct Channel {
  uint8_t Buffer[kStdOutBufferSize];
  size_t Count = 0;
  bool Opened = false;
  bool IsTerminal = false;
  int32_t Failure = 0;  // the recorded failure of this write, 0 if none
};
thread_local Channel gChannel;

// Copies `n` bytes, at most a buffer's worth, in blocks of 16 and 8 bytes
// that may overlap. A bounded memcpy would be compiled as a string move,
// which costs more than these few blocks on the short pieces of a document.
[[gnu::always_inline]] inline void CopyShort(uint8_t* to, const char* from,
                                             size_t n) {
  if (n >= 16) {
    for (size_t i = 0; i + 16 < n; i += 16) std::memcpy(to + i, from + i, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = static_cast<uint8_t>(from[i]);
  }
}

// Opens the channel at the first write; false, with the failure recorded,
// while standard output cannot be opened.
bool Open() {
  Channel& out = gChannel;
  if (out.Opened) return true;
  const platform::StdOutState state = gSink->Open();
  if (state.OpenError != 0) {
    out.Failure = state.OpenError;
    return false;
  }
  out.Opened = true;
  out.IsTerminal = state.IsTerminal;
  return true;
}

// An open file or pipe with no failure pending: bytes only go into the
// buffer until it fills.
bool BuffersQuietly() {
  const Channel& out = gChannel;
  return out.Opened && !out.IsTerminal && out.Failure == 0;
}

// Writes the buffer out and empties it; false, recorded, on failure.
bool Flush() {
  Channel& out = gChannel;
  const size_t count = out.Count;
  out.Count = 0;
  if (count == 0) return true;
  const int32_t error = gSink->Write(out.Buffer, count);
  if (error == 0) return true;
  out.Failure = error;
  return false;
}

void Append(std::string_view bytes) {
  Channel& out = gChannel;
  while (!bytes.empty()) {
    const size_t n = std::min(kStdOutBufferSize - out.Count, bytes.size());
    CopyShort(out.Buffer + out.Count, bytes.data(), n);
    out.Count += n;
    bytes.remove_prefix(n);
    // A failed write loses the rest of the piece being appended.
    if (out.Count == kStdOutBufferSize && !Flush()) return;
  }
}

// The end of one write statement: a console is flushed, then a recorded
// failure is cleared and raised.
void EndWrite() {
  Channel& out = gChannel;
  if (out.Opened && out.IsTerminal) Flush();
  if (out.Failure == 0) return;
  const int32_t code = out.Failure;
  out.Failure = 0;
  throw EInOutError(platform::InOutErrorMessage(code));
}

// A tag line cut into its writes: the opening pieces, the run of one-byte
// writes, the closing pieces.
struct LineWrites {
  std::array<std::string_view, 4> Open, Close;
  size_t OpenCount = 0, CloseCount = 0;
  std::string_view Run;

  std::span<const std::string_view> OpenPieces() const {
    return {Open.data(), OpenCount};
  }
  std::span<const std::string_view> ClosePieces() const {
    return {Close.data(), CloseCount};
  }
};

LineWrites CutLine(std::string_view line, std::span<const size_t> open,
                   std::span<const size_t> close) {
  LineWrites writes;
  const auto take = [&line](size_t length) {
    const std::string_view piece = line.substr(0, length);
    line.remove_prefix(piece.size());
    return piece;
  };
  for (const size_t length : open) {
    writes.Open.at(writes.OpenCount++) = take(length);
  }
  size_t closeLength = 0;
  for (const size_t length : close) closeLength += length;
  writes.Run = take(line.size() - std::min(closeLength, line.size()));
  for (const size_t length : close) {
    writes.Close.at(writes.CloseCount++) = take(length);
  }
  return writes;
}

// After the failed write of the full buffer, whose last byte was `filling`:
// what the write that byte belongs to appends after the lost rest of the
// byte's piece, its later pieces, goes into the emptied buffer. A byte of
// the run is a write of its own, with nothing after it.
void AppendRestOfFailedWrite(const LineWrites& writes, const char* filling) {
  for (const std::span<const std::string_view> pieces :
       {writes.OpenPieces(), writes.ClosePieces()}) {
    for (size_t k = 0; k < pieces.size(); ++k) {
      const std::string_view piece = pieces[k];
      if (filling < piece.data() || filling >= piece.data() + piece.size()) {
        continue;
      }
      for (++k; k < pieces.size(); ++k) Append(pieces[k]);
      return;
    }
  }
}

}  // namespace

void ResetStdOut(OutputSink* sink) {
  gSink = sink != nullptr ? sink : &gPlatformSink;
  gChannel = Channel{};
}

void WriteOutPieces(std::span<const std::string_view> pieces) {
  if (Open()) {
    for (const std::string_view piece : pieces) Append(piece);
  }
  EndWrite();
}

void WriteOutEachByte(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!BuffersQuietly()) {
      WriteOut(bytes[0]);
      bytes.remove_prefix(1);
      continue;
    }
    // Byte by byte, only the write that fills the buffer writes it out, and
    // its failure is raised before the next byte is appended; so the bytes
    // up to the buffer's end can go in as one run.
    const size_t n =
        std::min(kStdOutBufferSize - gChannel.Count, bytes.size());
    Append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    EndWrite();
  }
}

void WriteOutLine(std::string_view line, std::span<const size_t> open,
                  std::span<const size_t> close) {
  if (!BuffersQuietly() || line.size() > kStdOutBufferSize) {
    const LineWrites writes = CutLine(line, open, close);
    WriteOutPieces(writes.OpenPieces());
    WriteOutEachByte(writes.Run);
    WriteOutPieces(writes.ClosePieces());
    return;
  }
  // A line no longer than the buffer fills it at most once: at the byte
  // that takes its last free place, after which the rest fits.
  Channel& out = gChannel;
  const size_t room = kStdOutBufferSize - out.Count;
  if (line.size() < room) {
    CopyShort(out.Buffer + out.Count, line.data(), line.size());
    out.Count += line.size();
    return;
  }
  CopyShort(out.Buffer + out.Count, line.data(), room);
  out.Count = kStdOutBufferSize;
  if (Flush()) {
    CopyShort(out.Buffer, line.data() + room, line.size() - room);
    out.Count = line.size() - room;
    return;
  }
  AppendRestOfFailedWrite(CutLine(line, open, close),
                          line.data() + room - 1);
  EndWrite();
}

bool FinishStdOut() {
  Channel& out = gChannel;
  if (!out.Opened || out.Count == 0) return true;
  const bool ok = Flush();
  out.Failure = 0;
  return ok;
}

void WriteStdOutDirect(std::string_view report) {
  if (Open()) {
    Flush();
    gSink->Write(reinterpret_cast<const uint8_t*>(report.data()),
                 report.size());
  }
  gChannel.Failure = 0;
}

}  // namespace pelorin
