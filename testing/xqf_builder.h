// Test support: builds XQF file images of every version from a logical
// description of the header and the records, keys and masking included.
#ifndef PELORIN_TESTING_XQF_BUILDER_H_
#define PELORIN_TESTING_XQF_BUILDER_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/memory_stream.h"
#include "text/text.h"

namespace pelorin::testing {

// One move record, in file order. Squares are decoded SquareCodes.
struct XqfRecord {
  uint8_t Source = 0;
  uint8_t Destination = 0;
  bool HasNext = false;
  bool HasSibling = false;
  Text Comment;  // stored bytes, before trimming and folding
  // The logical comment length to store instead of Comment's size.
  std::optional<int32_t> StoredLength;
  // Versions 1.1+: write the length field even for an empty comment.
  bool LengthField = false;
  uint8_t ExtraFlags = 0;  // ORed into the flags byte
  uint8_t Unused = 0;      // the record's fourth byte
};

// The starting position, in the order of the binit tag.
extern const std::array<uint8_t, 32> kStartSquares;

struct XqfGame {
  uint8_t Version = 18;  // 10..18
  uint8_t MaskByte = 0x5A;                               // header byte 3
  std::array<uint8_t, 4> OrBytes = {0x01, 0x80, 0x00, 0x24};  // bytes 8..11
  std::array<uint8_t, 4> Seeds = {0x12, 0x9C, 0x47, 0xE5};    // bytes 12..15
  std::array<uint8_t, 32> Squares = kStartSquares;  // in binit order
  uint8_t Result = 0;  // header byte 51
  // Title, Event, Date, Place, Red, Black, Remark, Author.
  std::array<Text, 8> Texts;
  // A stored length byte instead of the text's size (bytes beyond the text
  // are zero).
  std::array<std::optional<uint8_t>, 8> StoredLengths;
  std::vector<XqfRecord> Records;
  Text TrailingBytes;  // appended (masked like the body) after the records
  // Versions 1.3+: the 32-byte text the body mask is made from, in place of
  // the standard one.
  std::optional<std::array<uint8_t, 32>> MaskText;
};

// A record of the move `source` to `destination` with its flags and the
// stored bytes of its comment.
XqfRecord Move(uint8_t source, uint8_t destination, bool hasNext,
               bool hasSibling, Text comment = {});

// Main line 12-42, 19-27, 10-22 with a variation 77-47, 10-22 for the second
// move; the root's comment "Opening", the variation's "Quiet\r\nreply\r\n".
XqfGame OpeningWithVariation(uint8_t version);

// The file image of `game`.
Text BuildXqf(const XqfGame& game);

// The bytes of a record list before masking, as ReadMoveTree sees them.
Text EncodeBody(const XqfGame& game);

// Damage helpers on a built image.
void SetByte(Text& image, size_t offset, uint8_t value);
void TruncateTo(Text& image, size_t size);

// A loaded file holding `image`, as LoadFile would give it.
TMemoryStream ToStream(std::string_view image);

// Writes `bytes` to a file at `path`; false on failure.
bool WriteFileBytes(const std::string& path, std::string_view bytes);

// The game of the sample file: a short opening with one variation, a few
// comments and GBK header texts.
XqfGame SampleGame();

}  // namespace pelorin::testing

#endif  // PELORIN_TESTING_XQF_BUILDER_H_
