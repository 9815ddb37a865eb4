// One move record of an XQF body, decoded from its unmasked bytes: the
// format's layout and constants, for the reader (xqf/move_tree.cpp) and the
// mask's fit check and search (xqf/body_mask.cpp, xqf/mask_search.cpp).
//
// Record, version 1.0 (8 bytes, then the comment):
//   0  source SquareCode + 24        1  destination SquareCode + 32
//   2  flags: 0xF0 has-next, 0x0F has-sibling    3  unused
//   4  comment length, signed 32-bit little-endian
// Record, versions 1.1 to 1.8 (4 bytes; 8 plus the comment with flag 0x20):
//   0  source + 24 + FromKey         1  destination + 32 + ToKey
//   2  flags: 0x80 has-next, 0x40 has-sibling, 0x20 length present
//   3  unused    4  comment length + CommentKey, 32-bit little-endian
#ifndef PELORIN_XQF_RECORD_H_
#define PELORIN_XQF_RECORD_H_

#include <cstdint>

#include "platform/memory_stream.h"

namespace pelorin {

// Offsets of a record's fields.
inline constexpr int32_t kSourceAt = 0;
inline constexpr int32_t kDestinationAt = 1;
inline constexpr int32_t kFlagsAt = 2;
inline constexpr int32_t kLengthAt = 4;  // 4 bytes, little-endian

// What is added to a SquareCode in the source and destination bytes (with
// FromKey and ToKey in versions 1.1 to 1.8).
inline constexpr uint8_t kSourceBase = 24;
inline constexpr uint8_t kDestinationBase = 32;

// The flags of a record of versions 1.1 to 1.8.
inline constexpr uint8_t kHasNext = 0x80;
inline constexpr uint8_t kHasSibling = 0x40;
inline constexpr uint8_t kHasLength = 0x20;

// The flags of a record of version 1.0: any bit of each group.
inline constexpr uint8_t kPlainHasNext = 0xF0;
inline constexpr uint8_t kPlainHasSibling = 0x0F;

// The two record layouts: version 1.0, and the keyed versions 1.1 to 1.8.
enum class Layout { Plain, Keyed };

// The bytes of a record without its length field (keyed), or with it
// (plain, and keyed with kHasLength).
template <Layout L>
inline constexpr int32_t kRecordSize = L == Layout::Plain ? 8 : 4;
inline constexpr int32_t kRecordWithLengthSize = 8;

struct Record {
  uint8_t Source = 0;
  uint8_t Destination = 0;
  bool HasNext = false;
  bool HasSibling = false;
  int32_t CommentLength = 0;  // as stored; the caller checks it
  int32_t Size = 0;  // the bytes the record takes, its length field included
};

// The keys a record is decoded with; all zero for version 1.0.
struct RecordKeys {
  uint8_t From = 0;
  uint8_t To = 0;
  uint32_t Comment = 0;
};

// Decodes the record at `b`, where `available` bytes (at least
// kRecordSize<L>) remain before the end of the file. A keyed record's length
// field cut short by the end is taken whole, with no comment.
template <Layout L>
inline Record DecodeRecord(const uint8_t* b, int32_t available,
                           const RecordKeys& keys) {
  Record r;
  const uint8_t flags = b[kFlagsAt];
  if constexpr (L == Layout::Plain) {
    r.Source = static_cast<uint8_t>(b[kSourceAt] - kSourceBase);
    r.Destination = static_cast<uint8_t>(b[kDestinationAt] - kDestinationBase);
    r.HasNext = (flags & kPlainHasNext) != 0;
    r.HasSibling = (flags & kPlainHasSibling) != 0;
    r.CommentLength = static_cast<int32_t>(DecodeU32Le(b + kLengthAt));
    r.Size = kRecordSize<L>;
  } else {
    r.Source = static_cast<uint8_t>(b[kSourceAt] - keys.From - kSourceBase);
    r.Destination =
        static_cast<uint8_t>(b[kDestinationAt] - keys.To - kDestinationBase);
    r.HasNext = (flags & kHasNext) != 0;
    r.HasSibling = (flags & kHasSibling) != 0;
    const bool hasLength = (flags & kHasLength) != 0;
    if (available >= kRecordWithLengthSize) {
      // Four more bytes are there whatever the flag says: the length is
      // read, and taken or not without a jump.
      const auto length =
          static_cast<int32_t>(DecodeU32Le(b + kLengthAt) - keys.Comment);
      r.CommentLength = hasLength ? length : 0;
      r.Size = hasLength ? kRecordWithLengthSize : kRecordSize<L>;
    } else {
      r.Size = hasLength ? available : kRecordSize<L>;
    }
  }
  return r;
}

}  // namespace pelorin

#endif  // PELORIN_XQF_RECORD_H_
