// libFuzzer target over the choice of the body mask, with its promises
// checked: the input is read as the convert target reads it (the first byte
// chooses the code page, the rest is the file). A mask recovered from the
// file must read the whole body cleanly and legally; the standard mask must
// fit wherever it is kept as fitting; and an unrecovered body keeps the
// standard mask.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "fuzz/discard_sink.h"
#include "platform/memory_stream.h"
#include "platform/std_out.h"
#include "xqf/body_mask.h"
#include "xqf/header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelorin;
  if (size < 2 + kBodyOffset)
    return 0;
  static pelorin::DiscardSink sink;
  ResetStdOut(&sink);
  const CodePage codePage = (data[0] & 1) != 0 ? 950 : 936;
  const uint8_t* image = data + 1;
  const auto imageSize = static_cast<int32_t>(size - 1);
  TMemoryStream file;
  file.SetSize(imageSize);
  for (int32_t i = 0; i < imageSize; ++i)
    file.Data()[i] = image[i];
  const std::optional<GameRecord> record = DecodeXqfHeader(file, codePage);
  FinishStdOut();
  if (!record || record->Version < 13)
    return 0;
  const std::span<const uint8_t> body(
      image + kBodyOffset, static_cast<size_t>(imageSize) - kBodyOffset);
  const XqfKeys standard = DeriveXqfKeys(image, record->Version);
  switch (record->Reading) {
    case MaskReading::Standard:
      if (!CheckFit(body, standard.BodyMask, standard, record->Squares,
                    kFitRecords)
               .Fits()) {
        std::abort();
      }
      break;
    case MaskReading::Recovered:
      if (record->Keys.BodyMask == standard.BodyMask ||
          !CheckFit(body, record->Keys.BodyMask, standard, record->Squares,
                    INT32_MAX)
               .Fits()) {
        std::abort();
      }
      break;
    case MaskReading::Unrecovered:
      if (record->Keys.BodyMask != standard.BodyMask)
        std::abort();
      break;
  }
  return 0;
}
