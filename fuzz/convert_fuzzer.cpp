// libFuzzer target over the whole conversion, in process: the first byte
// chooses the code page (odd: BIG5, even: GBK), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/conversion.h"
#include "fuzz/discard_sink.h"
#include "platform/std_out.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static pelorin::DiscardSink sink;
  pelorin::ResetStdOut(&sink);
  const pelorin::CodePage codePage = (data[0] & 1) != 0 ? 950 : 936;
  pelorin::ConvertBytes(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1),
      codePage);
  pelorin::FinishStdOut();
  return 0;
}
