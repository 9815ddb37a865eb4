// Fuzz support: standard output as a pipe that takes everything and keeps
// nothing.
#ifndef PELORIN_FUZZ_DISCARD_SINK_H_
#define PELORIN_FUZZ_DISCARD_SINK_H_

#include <cstddef>
#include <cstdint>

#include "platform/std_out.h"

namespace pelorin {

class DiscardSink : public OutputSink {
 public:
  platform::StdOutState Open() override { return {}; }
  int32_t Write(const uint8_t*, size_t) override { return 0; }
};

}  // namespace pelorin

#endif  // PELORIN_FUZZ_DISCARD_SINK_H_
