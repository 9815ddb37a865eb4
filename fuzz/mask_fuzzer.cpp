// libFuzzer target over the choice of the body mask, with its promises
// checked: the input is read as the convert target reads it (the first byte
// chooses the code page, the rest is the file). A mask recovered from the
// file must read the whole body cleanly and legally, or, learned from a
// damaged or cut body, teach nothing and read kDamagedPrefix legal moves
// before the damage; the standard mask must
// fit wherever it is kept as fitting; and an unrecovered body keeps the
// standard mask. When the second byte is odd, the rest holds two files, the
// first as long as the third and fourth bytes say: the first is read alone,
// what it teaches going into a pool, then the second with that pool, as the
// files of a folder are read together; what the second teaches goes into
// the pool too (its comments may settle text bytes, two texts may join),
// and the first is read again with it. A mask learned from the pool must
// read the whole body cleanly and legally too.
#include <algorithm>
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
#include "xqf/mask_pool.h"

namespace {

using namespace pelorin;

// Decodes the `size` bytes at `image` and checks the mask chosen; with
// `learn`, without the pool, then what the mask teaches goes into it; with
// `readWith`, with the pool.
void CheckChoice(const uint8_t* image, int32_t imageSize, CodePage codePage,
                 MaskPool* pool, bool learn, bool readWith = false) {
  if (imageSize < 1 + kBodyOffset)
    return;
  TMemoryStream file;
  file.SetSize(imageSize);
  for (int32_t i = 0; i < imageSize; ++i)
    file.Data()[i] = image[i];
  const std::optional<GameRecord> record =
      DecodeXqfHeader(file, codePage, learn && !readWith ? nullptr : pool);
  FinishStdOut();
  if (!record || record->Version < 13)
    return;
  const std::span<const uint8_t> body(
      image + kBodyOffset, static_cast<size_t>(imageSize) - kBodyOffset);
  const XqfKeys standard = DeriveXqfKeys(image, record->Version);
  switch (record->Reading) {
    case MaskReading::Standard:
      if (!CheckFit(body, standard.BodyMask, standard, record->Squares,
                    kFitRecords)
               .Legal) {
        std::abort();
      }
      break;
    case MaskReading::Learned:
      if (learn && !readWith)
        std::abort();  // no pool was given
      [[fallthrough]];
    case MaskReading::Recovered: {
      if (record->Keys.BodyMask == standard.BodyMask)
        std::abort();
      const FitReport fit = CheckFit(body, record->Keys.BodyMask, standard,
                                     record->Squares, INT32_MAX);
      // A mask learned from a damaged or cut body teaches nothing, and
      // reads at least kDamagedPrefix legal moves before the damage.
      if (record->Evidence ? !fit.Fits()
                           : !fit.Fits() && fit.Records - 1 < kDamagedPrefix) {
        std::abort();
      }
      if (learn && record->Evidence)
        pool->Learn(*record->Evidence);
      break;
    }
    case MaskReading::Unrecovered:
      if (record->Keys.BodyMask != standard.BodyMask)
        std::abort();
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 + kBodyOffset)
    return 0;
  static DiscardSink sink;
  ResetStdOut(&sink);
  const CodePage codePage = (data[0] & 1) != 0 ? 950 : 936;
  if ((data[1] & 1) == 0) {
    CheckChoice(data + 1, static_cast<int32_t>(size - 1), codePage, nullptr,
                false);
    return 0;
  }
  const uint8_t* image = data + 4;
  const auto imageSize = static_cast<int32_t>(size - 4);
  const int32_t firstSize = std::min(data[2] | data[3] << 8, imageSize);
  MaskPool pool;
  CheckChoice(image, firstSize, codePage, &pool, true);
  CheckChoice(image + firstSize, imageSize - firstSize, codePage, &pool, true,
              true);
  CheckChoice(image, firstSize, codePage, &pool, false);
  return 0;
}
