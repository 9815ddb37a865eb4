// The entry of the browser build: the page hands over the bytes of one XQF
// file and a code page, and receives the document (or the message, or the
// error line) in chunks of up to 1 MiB through pelorin_web_chunk.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "app/conversion.h"
#include "platform/platform.h"
#include "platform/std_out.h"
#include "text/code_page.h"

// Supplied by the page's JavaScript (web/core_library.js): takes a copy of
// the `count` bytes at `bytes`, which are overwritten after it returns.
extern "C" void pelorin_web_chunk(const uint8_t* bytes, size_t count);

namespace {

constexpr size_t kChunkSize = size_t{1} << 20;

// Gathers the 128-byte writes of the output buffer into chunks, so that
// JavaScript is called once per MiB and no growing copy of the whole
// document lives in the module's memory.
class ChunkSink : public pelorin::OutputSink {
 public:
  pelorin::platform::StdOutState Open() override { return {}; }

  int32_t Write(const uint8_t* bytes, size_t count) override {
    if (!FChunk) FChunk = std::make_unique<uint8_t[]>(kChunkSize);
    while (count > 0) {
      const size_t taken = std::min(count, kChunkSize - FCount);
      std::memcpy(FChunk.get() + FCount, bytes, taken);
      FCount += taken;
      bytes += taken;
      count -= taken;
      if (FCount == kChunkSize) Flush();
    }
    return 0;
  }

  // Hands out what the chunk holds.
  void Flush() {
    if (FCount > 0) pelorin_web_chunk(FChunk.get(), FCount);
    FCount = 0;
  }

 private:
  std::unique_ptr<uint8_t[]> FChunk;
  size_t FCount = 0;
};

ChunkSink gSink;
bool gStarted = false;  // the code-page table is filled once, as main does
int32_t gMaskReading = 0;

}  // namespace

extern "C" {

// `bytes` fresh bytes for the page to copy a file into; null without memory.
EMSCRIPTEN_KEEPALIVE uint8_t* pelorin_alloc(size_t bytes) {
  return static_cast<uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
}

EMSCRIPTEN_KEEPALIVE void pelorin_free(uint8_t* memory) { std::free(memory); }

// Converts the `size` bytes at `bytes` under `codePage` (936 GBK, 950 BIG5)
// as the program converts a file it has loaded; the output goes out through
// pelorin_web_chunk. 0 when every byte went out, 1 otherwise.
EMSCRIPTEN_KEEPALIVE int32_t pelorin_convert(const uint8_t* bytes, size_t size,
                                             int32_t codePage) {
  if (!gStarted) {
    pelorin::platform::StartUp(0, nullptr);
    pelorin::InitCodePageTable(pelorin::platform::AnsiCodePage(),
                               pelorin::platform::AnsiLeadBytes());
    gStarted = true;
  }
  pelorin::ResetStdOut(&gSink);
  gMaskReading = 0;
  int32_t status = 0;
  try {
    gMaskReading = static_cast<int32_t>(pelorin::ConvertBytes(
        std::string_view(reinterpret_cast<const char*>(bytes), size),
        codePage));
  } catch (...) {
    status = 1;  // only a failed write raises, and this sink never fails
  }
  if (!pelorin::FinishStdOut()) status = 1;
  gSink.Flush();
  return status;
}

// How the last conversion read the moves: 0 with the standard mask (or a
// version without one), 1 with a mask recovered from the file, 2 when the
// standard mask does not fit and none could be recovered.
EMSCRIPTEN_KEEPALIVE int32_t pelorin_mask_reading() { return gMaskReading; }

}  // extern "C"
