// The platform layer in the browser (WebAssembly): no files, no console, no
// command line. The bytes of a game come in through memory and the document
// goes out through an OutputSink; what is left here is memory.
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace pelorin::platform {

void StartUp(int, char**) {}

std::vector<Text> ArgumentWords() { return {}; }

Text ModuleFileName() { return "Pelorin.wasm"; }

CodePage AnsiCodePage() { return 0; }
ByteSet AnsiLeadBytes() { return ByteSet(); }

size_t MaxFullPathLength() { return 4095; }

// There are no paths: nothing can be expanded, nothing exists, nothing opens.
std::optional<Text> FullPath(std::string_view) { return std::nullopt; }

bool FileExists(std::string_view) { return false; }

InputFile::~InputFile() = default;

bool InputFile::Open(std::string_view) {
  FHandle = -1;
  return false;
}

std::optional<uint64_t> InputFile::Size() {
  if (FHandle == -1) return std::nullopt;
  return 0;
}

int64_t InputFile::Read(uint8_t*, size_t) { return -1; }

// The linear memory has no pages to leave untouched: calloc hands out zeroed
// bytes (fresh memory from growth is zero already), and nothing goes back.
void* AllocateZeroed(size_t bytes) { return std::calloc(bytes, 1); }

void FreeZeroed(void* memory, size_t) { std::free(memory); }

void DiscardPages(void*, size_t) {}

// Standard output is never opened here: the page routes the buffer to its
// own sink before every conversion.
StdOutState OpenStdOut() { return {kStdOutOpenError, false}; }

int32_t WriteStdOut(const uint8_t*, size_t) { return kStdOutOpenError; }

Text InOutErrorMessage(int32_t code) {
  return "I/O error " + std::to_string(code);
}

}  // namespace pelorin::platform
