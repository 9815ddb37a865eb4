// The loaded input file: every byte in one modifiable buffer, with its size
// and a read position, read at absolute offsets and decoded in place.
#ifndef PELORIN_PLATFORM_MEMORY_STREAM_H_
#define PELORIN_PLATFORM_MEMORY_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/zeroed_array.h"
#include "text/text.h"

namespace pelorin {

// The unsigned 32-bit little-endian number at `p` (four bytes of the file).
inline uint32_t DecodeU32Le(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
         uint32_t{p[3]} << 24;
}

// The largest file the converter loads: the size is a signed 32-bit number.
inline constexpr int64_t kMaxFileSize = INT32_MAX;

class TMemoryStream {
 public:
  TMemoryStream() = default;

  int32_t Size() const { return FSize; }
  int32_t Position() const { return FPosition; }
  // Bytes between the read position and the end; 0 when it is past the end.
  int32_t Remaining() const {
    return FPosition < FSize ? FSize - FPosition : 0;
  }
  // Sets the read position to absolute `offset` (0 or more).
  void Seek(int32_t offset) { FPosition = offset; }
  // Copies up to `count` bytes from the read position into `dest`; near the
  // end only what remains. Returns the count copied; the position advances.
  int32_t Read(uint8_t* dest, int32_t count);
  // Reads one byte; 0 at the end.
  uint8_t ReadByte();

  uint8_t* Data() { return FBytes.data(); }
  const uint8_t* Data() const { return FBytes.data(); }

  // Makes `size` zero bytes (throws EStreamError without memory).
  void SetSize(int32_t size);
  // Frees the bytes; the stream is empty afterwards. Safe to call twice.
  void Release();
  // Hands the bytes over to the caller, to be used as its own memory; the
  // stream is empty afterwards, as after Release.
  ZeroedArray<uint8_t> TakeBytes();

 private:
  ZeroedArray<uint8_t> FBytes;
  int32_t FSize = 0;
  int32_t FPosition = 0;
};

// Loads the whole file at `path` with one read. Throws EFOpenError,
// EFileTooLarge, EStreamError or EReadError.
TMemoryStream LoadFile(std::string_view path);

}  // namespace pelorin

#endif  // PELORIN_PLATFORM_MEMORY_STREAM_H_
