// Test support: collects what WriteOut sends, as a console, file or pipe,
// optionally failing writes, for as long as the capture lives.
#ifndef PELORIN_TESTING_OUTPUT_CAPTURE_H_
#define PELORIN_TESTING_OUTPUT_CAPTURE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/std_out.h"
#include "text/text.h"

namespace pelorin::testing {

class OutputCapture : public OutputSink {
 public:
  explicit OutputCapture(bool isTerminal = false);
  ~OutputCapture() override;

  // After the first `okWrites` writes, the next `failCount` fail with `code`.
  void FailWritesAfter(size_t okWrites, int32_t code,
                       size_t failCount = SIZE_MAX);
  // Opening standard output fails with `code`.
  void FailOpen(int32_t code) { FOpenError = code; }

  // Writes out what the buffer holds, as at process end, and returns every
  // byte that reached the sink.
  const Text& Finish();
  const Text& Written() const { return FWritten; }
  // The size of each write that reached the sink, failed ones included.
  const std::vector<size_t>& WriteSizes() const { return FWriteSizes; }

  platform::StdOutState Open() override;
  int32_t Write(const uint8_t* bytes, size_t count) override;

 private:
  bool FIsTerminal;
  int32_t FOpenError = 0;
  size_t FOkWrites = SIZE_MAX;
  size_t FFailCount = 0;
  int32_t FFailCode = 0;
  Text FWritten;
  std::vector<size_t> FWriteSizes;
};

}  // namespace pelorin::testing

#endif  // PELORIN_TESTING_OUTPUT_CAPTURE_H_
