// The XQF header: validation, piece squares, result and header texts.
//
// Offset  Width       Field
//   0     2           magic "XQ"
//   2     1           version in tenths, 10..18
//   3, 8..15          key material (xqf/keys.h)
//  16     32          piece squares, rotated and keyed from version 1.2 on
//  51     1           result code
//  80     1 + 63      title (length byte, then the text); 208 event;
// 272     1 + 15      date; 288 place; 304 red; 320 black; 464 remark;
//                     480 author
#ifndef PELORIN_XQF_HEADER_H_
#define PELORIN_XQF_HEADER_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/memory_stream.h"
#include "text/text.h"
#include "xqf/body_mask.h"
#include "xqf/keys.h"

namespace pelorin {

// The smallest file that holds every header field.
inline constexpr int32_t kMinXqfSize = 496;

inline constexpr std::string_view kSizeMessage =
    "**Error**: File Size less than 496 byte.\r\n";
inline constexpr std::string_view kMagicMessage =
    "**Error**: This File is not XQF file.\r\n";
inline constexpr std::string_view kVersionMessage =
    "**Error**: Ver < 1.0 Or Ver > 1.8\r\n";

struct GameRecord {
  uint8_t Version = 0;
  XqfKeys Keys;  // BodyMask: the mask the body was read with
  MaskReading Reading = MaskReading::Standard;
  std::optional<MaskEvidence> Evidence;  // when a mask was learned
  bool CommentsGuessed = false;          // comment bytes the model chose
  bool MovesChosen = false;  // the comments chose between contending moves
  std::optional<PoolDependence> Dependence;  // what it took from a pool
  std::array<uint8_t, 32> Squares{};  // in output order
  int32_t ResultCode = 4;             // 1..4
  Text Title, Event, Date, Place, Red, Black, Remark, Author;
};

struct HeaderTextField {
  int32_t Offset;     // of the length byte
  int32_t MaxLength;  // of the text
  Text GameRecord::*Field;
  std::string_view Tag;  // the DhtmlXQ tag it is written under
};

inline constexpr std::array<HeaderTextField, 8> kHeaderTextTable = {{
    {80, 63, &GameRecord::Title, "title"},
    {208, 63, &GameRecord::Event, "event"},
    {272, 15, &GameRecord::Date, "date"},
    {288, 15, &GameRecord::Place, "place"},
    {304, 15, &GameRecord::Red, "red"},
    {320, 15, &GameRecord::Black, "black"},
    {464, 15, &GameRecord::Remark, "remark"},
    {480, 15, &GameRecord::Author, "author"},
}};

// The message of the first check that `file` fails (size, magic, version),
// or nothing when it passes them all.
std::optional<std::string_view> FailedCheck(const TMemoryStream& file);

// Validates `file`, decodes the header and unmasks the body in place, with
// the standard mask where it fits (xqf/body_mask.h), else one learned from
// the file or from what `pool` holds. When a check fails it
// writes that check's message and returns nothing.
std::optional<GameRecord> DecodeXqfHeader(TMemoryStream& file,
                                          CodePage codePage,
                                          const MaskPool* pool = nullptr);

// The text whose length byte stands at `offset`, cut to `maxLength` bytes, a
// Lead byte dropped when the cut ends on one, trailing blanks trimmed.
// Assumes the file holds offset + 1 + maxLength bytes.
Text ReadHeaderText(TMemoryStream& file, int32_t offset, int32_t maxLength,
                    CodePage codePage);

}  // namespace pelorin

#endif  // PELORIN_XQF_HEADER_H_
