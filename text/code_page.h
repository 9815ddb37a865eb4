// The process-wide table of lead and trail bytes for four code pages, and the
// classification of one byte of a text as Single, Lead or Trail.
#ifndef PELORIN_TEXT_CODE_PAGE_H_
#define PELORIN_TEXT_CODE_PAGE_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace pelorin {

enum class ByteKind : uint8_t { Single = 0, Lead = 1, Trail = 2 };

// A set of byte values, one bit per value.
class ByteSet {
 public:
  constexpr ByteSet() = default;
  // The set of every byte in the inclusive ranges `first`..`last`.
  static constexpr ByteSet Range(uint8_t first, uint8_t last) {
    ByteSet set;
    set.AddRange(first, last);
    return set;
  }
  constexpr void AddRange(uint8_t first, uint8_t last) {
    for (int b = first; b <= last; ++b) Add(static_cast<uint8_t>(b));
  }
  constexpr void Add(uint8_t b) { FBits[b >> 6] |= uint64_t{1} << (b & 63); }
  constexpr bool Has(uint8_t b) const {
    return (FBits[b >> 6] >> (b & 63) & 1) != 0;
  }
  constexpr bool Empty() const {
    return (FBits[0] | FBits[1] | FBits[2] | FBits[3]) == 0;
  }
  constexpr bool operator==(const ByteSet&) const = default;

 private:
  std::array<uint64_t, 4> FBits{};
};

struct CodePageRow {
  pelorin::CodePage CodePage;
  ByteSet LeadSet;
  ByteSet TrailSet;
};

// Rows: 0 is 936 (GBK), 1 is 950 (Big5), 2 the system's ANSI code page, 3 the
// single-byte fallback for every other code page.
using CodePageTable = std::array<CodePageRow, 4>;

// Fills row 2 once at start-up with the system's ANSI code page and its lead
// bytes (0 and an empty set where the system has none).
void InitCodePageTable(CodePage ansiCodePage, const ByteSet& ansiLeadBytes);

// The table as it stands; read-only after InitCodePageTable.
const CodePageTable& GetCodePageTable();

// The kind of the byte at 1-based `position` of `text` under `codePage`;
// Single for a position outside the text.
ByteKind ByteKindAt(std::string_view text, int32_t position, CodePage codePage);

// False when byte `b` is never a Trail byte under `codePage`, whatever
// precedes it: ByteKindAt then never calls it one.
bool MayBeTrail(uint8_t b, CodePage codePage);

}  // namespace pelorin

#endif  // PELORIN_TEXT_CODE_PAGE_H_
