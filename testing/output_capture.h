// Test support: collects what WriteOut sends, as a console, file or pipe,
// optionally failing writes, for as long as the capture lives.
#ifndef PELORIN_TESTING_OUTPUT_CAPTURE_H_
#define PELORIN_TESTING_OUTPUT_CAPTURE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/std_out.h"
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

// What a run of writes left behind: the bytes and the write sizes that
// reached the sink, and the messages of the failures raised, by the run and
// by one more byte written after it (which shows what the failure left in
// the buffer).
struct WriteOutcome {
  Text Written;
  std::vector<size_t> Sizes;
  std::string Errors;
  bool operator==(const WriteOutcome&) const = default;
};

// Writes `prefix` bytes, then runs `write`, on a console or a file whose
// writes fail with code 28 after the first `okWrites`, `failCount` of them.
template <typename Write>
WriteOutcome OutcomeOfWrites(bool isTerminal, size_t okWrites,
                             size_t failCount, size_t prefix, Write write) {
  OutputCapture capture(isTerminal);
  capture.FailWritesAfter(okWrites, 28, failCount);
  WriteOutcome outcome;
  try {
    if (prefix > 0) WriteOut(std::string(prefix, 'p'));
    write();
  } catch (const EInOutError& e) {
    outcome.Errors = e.Message();
  }
  try {
    WriteOut('!');
  } catch (const EInOutError& e) {
    outcome.Errors += " then " + e.Message();
  }
  capture.Finish();
  outcome.Written = capture.Written();
  outcome.Sizes = capture.WriteSizes();
  return outcome;
}

}  // namespace pelorin::testing

#endif  // PELORIN_TESTING_OUTPUT_CAPTURE_H_
