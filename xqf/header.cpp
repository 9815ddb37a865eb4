/*
 * Validates an XQF image, then decodes its header: the piece squares, which later versions store
 * rotated and keyed, the result code and the eight length-prefixed texts. DecodeXqfHeader runs the
 * checks first, then derives the keys, because both the squares and the body mask depend on them.
 * For 1.3 and later it chooses the body mask before unmasking the body in place. The result and
 * texts are read last, straight from header offsets.
 */
#include "xqf/header.h"

#include "platform/std_out.h"
#include "text/code_page.h"

namespace pelorin {
namespace {

constexpr int32_t kSquaresOffset = 16;
constexpr int32_t kResultOffset = 51;

// The logical slot that each entry of GameRecord::Squares holds.
constexpr std::array<uint8_t, 32> kSlotOfSquare = {
    8,  7,  6,  5,  4,  3,  2,  1,  0,  10, 9,  15, 14, 13, 12, 11,
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

// From version 12 on, the rotation is 255 less the position key: each slot reads the stored byte
// that many places further on, modulo 32, and the key is then subtracted with byte wraparound.
// With key 0x2C the rotation is 211, so square 0 (slot 8) reads byte 16 + (8 + 211) % 32 = 16 +
// 27.
std::array<uint8_t, 32> DecodeSquares(const uint8_t* header, uint8_t version,
                                      uint8_t positionKey) {
  const uint8_t rotation =
      version >= 12 ? static_cast<uint8_t>(255 - positionKey) : 0;
  std::array<uint8_t, 32> squares{};
  for (size_t i = 0; i < squares.size(); ++i) {
    const size_t slot = kSlotOfSquare[i];
    const uint8_t stored = header[kSquaresOffset + (slot + rotation) % 32];
    squares[i] = static_cast<uint8_t>(stored - positionKey);
  }
  return squares;
}

}  // namespace

std::optional<std::string_view> FailedCheck(const TMemoryStream& file) {
  // Size comes first so that bytes 0 to 2 surely exist; a file failing several checks gets only
  // the first message.
  if (file.Size() < kMinXqfSize) return kSizeMessage;
  const uint8_t* bytes = file.Data();
  if (bytes[0] != 0x58 || bytes[1] != 0x51) return kMagicMessage;
  if (bytes[2] < 10 || bytes[2] > 18) return kVersionMessage;
  return std::nullopt;
}

std::optional<GameRecord> DecodeXqfHeader(TMemoryStream& file,
                                          CodePage codePage,
                                          const MaskPool* pool) {
  if (const auto message = FailedCheck(file)) {
    WriteOut(*message);
    return std::nullopt;
  }
  GameRecord record;
  const uint8_t* header = file.Data();
  record.Version = header[2];
  record.Keys = DeriveXqfKeys(header, record.Version);
  record.Squares =
      DecodeSquares(header, record.Version, record.Keys.PositionKey);
  // A mask is chosen only for 1.3 and later with body bytes present, but UnmaskBody below runs for
  // every version.
  if (record.Version >= 13 && file.Size() > kBodyOffset) {
    const BodyMaskChoice choice = ChooseBodyMask(
        std::span<const uint8_t>(
            file.Data() + kBodyOffset,
            static_cast<size_t>(file.Size() - kBodyOffset)),
        record.Keys, record.Squares, codePage, pool);
    record.Keys.BodyMask = choice.Mask;
    record.Reading = choice.Reading;
    record.Evidence = choice.Evidence;
    record.CommentsGuessed = choice.CommentsGuessed;
    record.MovesChosen = choice.MovesChosen;
    record.Dependence = choice.Dependence;
  }
  UnmaskBody(file, record.Version, record.Keys);
  const uint8_t result = header[kResultOffset];
  // Stored codes 0 and 5..255 all read as 4.
  record.ResultCode = result >= 1 && result <= 4 ? result : 4;
  for (const HeaderTextField& field : kHeaderTextTable) {
    record.*field.Field =
        ReadHeaderText(file, field.Offset, field.MaxLength, codePage);
  }
  return record;
}

Text ReadHeaderText(TMemoryStream& file, int32_t offset, int32_t maxLength,
                    CodePage codePage) {
  file.Seek(offset);
  // A zero length byte gives empty text; a larger one is clamped to maxLength.
  int32_t n = file.ReadByte();
  if (n == 0) return Text();
  if (n > maxLength) n = maxLength;
  Text text(static_cast<size_t>(n), '\0');
  // Read may return fewer bytes than asked, so the text is cut to what actually came back.
  const int32_t read =
      file.Read(reinterpret_cast<uint8_t*>(text.data()), n);
  text.resize(static_cast<size_t>(read));
  // Only a read that fills maxLength can have split a double-byte character, so a text ending on a
  // lead byte is shortened by one only then; a shorter text keeps it.
  if (read == maxLength &&
      ByteKindAt(text, maxLength, codePage) == ByteKind::Lead) {
    text.pop_back();
  }
  TrimRight(text);
  return text;
}

}  // namespace pelorin
