// The entry of the browser build: the page hands over the bytes of one XQF
// file and a code page, and receives the document (or the message, or the
// error line) in chunks of up to 1 MiB through pelorin_web_chunk, then asks
// the judgement of that conversion. The files of the page's list share one
// pool of what they teach of their makers' mask texts; the page keeps, by
// its key for each file, what the file's last reading took from the pool
// (pelorin_pool_keep), and asks whether the pool would now read it
// otherwise (pelorin_pool_reads_otherwise) before converting it again.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>
#include <string_view>

#include "app/conversion.h"
#include "xqf/judgement.h"
#include "xqf/mask_pool.h"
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
// The judgement of the last conversion.
pelorin::Judgement gJudgement;
// What the files of the page's list taught of their makers' mask texts: it
// lives as long as the list, in this module's memory only.
pelorin::MaskPool gPool;
// What each file of the list took from the pool at its last conversion, by
// the page's key of the file (pelorin_pool_keep), in the order of the keys:
// as long as the pool.
std::vector<std::pair<int32_t, pelorin::PoolDependence>> gDependences;

// Where the file `key` is kept, or would be.
auto KeptAt(int32_t key) {
  return std::lower_bound(
      gDependences.begin(), gDependences.end(), key,
      [](const auto& kept, int32_t k) { return kept.first < k; });
}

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
  gJudgement = pelorin::Judgement();
  int32_t status = 0;
  try {
    gJudgement = pelorin::ConvertBytes(
        std::string_view(reinterpret_cast<const char*>(bytes), size),
        codePage, &gPool);
    if (gJudgement.Evidence) gPool.Learn(*gJudgement.Evidence);
  } catch (...) {
    status = 1;  // only a failed write raises, and this sink never fails
  }
  if (!pelorin::FinishStdOut()) status = 1;
  gSink.Flush();
  return status;
}

// How the last conversion read the moves: 0 with the standard mask (or a
// version without one), 1 with a mask recovered from the file, 2 unreadable
// (the standard mask does not fit and none could be learned), 3 with a mask
// learned from the other files of the list.
EMSCRIPTEN_KEEPALIVE int32_t pelorin_mask_reading() {
  return static_cast<int32_t>(gJudgement.Reading);
}

// 1 when the last conversion wrote a document, 0 for a message or an error
// line.
EMSCRIPTEN_KEEPALIVE int32_t pelorin_converted() {
  return gJudgement.Converted ? 1 : 0;
}

// Where the last game stops early: 0 it does not, 1 at a move that is not
// legal in its position, 2 the file ends inside the game, 3 at a damaged
// record; the ply and the node (record) of that stop.
EMSCRIPTEN_KEEPALIVE int32_t pelorin_stop_kind() {
  return static_cast<int32_t>(gJudgement.Stop);
}
EMSCRIPTEN_KEEPALIVE int32_t pelorin_stop_ply() { return gJudgement.StopPly; }
EMSCRIPTEN_KEEPALIVE int32_t pelorin_stop_node() {
  return gJudgement.StopNode;
}

// The plies of the last game's main line.
EMSCRIPTEN_KEEPALIVE int32_t pelorin_plies() { return gJudgement.Plies; }

// Forgets what the files converted so far taught (the list was cleared).
EMSCRIPTEN_KEEPALIVE void pelorin_pool_reset() {
  gPool.Reset();
  gDependences.clear();
}

// Keeps what the last conversion took from the pool as the reading of the
// list's file `key`, in place of what its conversion before kept.
EMSCRIPTEN_KEEPALIVE void pelorin_pool_keep(int32_t key) {
  pelorin::PoolDependence taken =
      gJudgement.Dependence.value_or(pelorin::PoolDependence());
  const auto at = KeptAt(key);
  if (at != gDependences.end() && at->first == key) {
    at->second = taken;
  } else {
    gDependences.insert(at, {key, taken});
  }
}

// 1 when the pool as it is now may read the file `key` otherwise than its
// conversion kept by pelorin_pool_keep (and for a key not kept); 0 when a
// conversion now would give exactly the same output and judgement. Cheap:
// the file is not read.
EMSCRIPTEN_KEEPALIVE int32_t pelorin_pool_reads_otherwise(int32_t key) {
  const auto kept = KeptAt(key);
  if (kept == gDependences.end() || kept->first != key) return 1;
  return pelorin::PoolReadsOtherwise(kept->second, gPool) ? 1 : 0;
}

// Grows whenever the files taught something that may read another file of
// the list better; the page then asks pelorin_pool_reads_otherwise of those
// not read in full, and converts again those that it would read otherwise.
EMSCRIPTEN_KEEPALIVE double pelorin_pool_generation() {
  return static_cast<double>(gPool.Generation());
}

}  // extern "C"
