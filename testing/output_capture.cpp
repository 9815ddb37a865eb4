/*
 * Stands in for standard output while it lives: Open reports a set terminal flag and open error,
 * and Write appends the bytes and logs each write's size, failing a chosen run of writes.
 */
#include "testing/output_capture.h"

namespace pelorin::testing {

OutputCapture::OutputCapture(bool isTerminal) : FIsTerminal(isTerminal) {
  ResetStdOut(this);
}

OutputCapture::~OutputCapture() { ResetStdOut(nullptr); }

void OutputCapture::FailWritesAfter(size_t okWrites, int32_t code,
                                    size_t failCount) {
  // The count starts from the writes already made: after 3 writes, okWrites 2 makes writes 6
  // onward fail.
  FOkWrites = FWriteSizes.size() + okWrites;
  FFailCount = failCount;
  FFailCode = code;
}

const Text& OutputCapture::Finish() {
  FinishStdOut();
  return FWritten;
}

platform::StdOutState OutputCapture::Open() {
  platform::StdOutState state;
  state.OpenError = FOpenError;
  state.IsTerminal = FIsTerminal;
  return state;
}

int32_t OutputCapture::Write(const uint8_t* bytes, size_t count) {
  FWriteSizes.push_back(count);
  const size_t index = FWriteSizes.size();
  if (index > FOkWrites && index - FOkWrites <= FFailCount) return FFailCode;
  FWritten.append(reinterpret_cast<const char*>(bytes), count);
  return 0;
}

}  // namespace pelorin::testing
