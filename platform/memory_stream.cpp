#include "platform/memory_stream.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/exceptions.h"
#include "platform/platform.h"

namespace pelorin {

int32_t TMemoryStream::Read(uint8_t* dest, int32_t count) {
  const int32_t n = count < Remaining() ? count : Remaining();
  if (n <= 0) return 0;
  std::memcpy(dest, FBytes.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

uint8_t TMemoryStream::ReadByte() {
  uint8_t b = 0;
  Read(&b, 1);
  return b;
}

void TMemoryStream::SetSize(int32_t size) {
  Release();
  if (size <= 0) return;
  if (!FBytes.Allocate(static_cast<size_t>(size))) {
    throw EStreamError("Out of memory while expanding memory stream");
  }
  FSize = size;
}

void TMemoryStream::Release() {
  FBytes.Release();
  FSize = 0;
  FPosition = 0;
}

ZeroedArray<uint8_t> TMemoryStream::TakeBytes() {
  ZeroedArray<uint8_t> bytes = std::move(FBytes);
  Release();
  return bytes;
}

TMemoryStream LoadFile(std::string_view path) {
  platform::InputFile file;
  if (!file.Open(path)) {
    Text message = "Cannot open file ";
    message += path;
    throw EFOpenError(message);
  }
  const std::optional<uint64_t> size = file.Size();
  if (!size) throw EReadError("Stream read error");
  if (*size > static_cast<uint64_t>(kMaxFileSize)) {
    throw EFileTooLarge("File too large: " + std::to_string(*size) +
                        " bytes; the limit is " + std::to_string(kMaxFileSize) +
                        " bytes");
  }
  TMemoryStream stream;
  try {
    stream.SetSize(static_cast<int32_t>(*size));
  } catch (const std::bad_alloc&) {
    throw EStreamError("Out of memory while expanding memory stream");
  }
  // One read of the whole size; the loop only serves systems that hand over
  // large reads in parts. A file that shrank since its size was taken ends
  // early and is a read error; growth past the size is not read.
  size_t done = 0;
  const auto total = static_cast<size_t>(stream.Size());
  while (done < total) {
    const int64_t n = file.Read(stream.Data() + done, total - done);
    if (n <= 0) throw EReadError("Stream read error");
    done += static_cast<size_t>(n);
  }
  return stream;
}

}  // namespace pelorin
