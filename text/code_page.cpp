#include "text/code_page.h"

namespace pelorin {
namespace {

constexpr ByteSet TwoRanges(uint8_t a0, uint8_t a1, uint8_t b0, uint8_t b1) {
  ByteSet set = ByteSet::Range(a0, a1);
  set.AddRange(b0, b1);
  return set;
}

CodePageTable gTable = {{
    {936, ByteSet::Range(0x81, 0xFE), TwoRanges(0x40, 0x7E, 0x80, 0xFE)},
    {950, ByteSet::Range(0xA1, 0xF9), TwoRanges(0x40, 0x7E, 0xA1, 0xFE)},
    {0, ByteSet(), ByteSet()},
    {1252, ByteSet(), ByteSet()},
}};

size_t SelectRow(CodePage codePage) {
  for (size_t row = 0; row < 3; ++row) {
    if (gTable[row].CodePage == codePage) return row;
  }
  return 3;
}

}  // namespace

void InitCodePageTable(CodePage ansiCodePage, const ByteSet& ansiLeadBytes) {
  gTable[2].CodePage = ansiCodePage;
  gTable[2].LeadSet = ansiLeadBytes;
}

const CodePageTable& GetCodePageTable() { return gTable; }

bool MayBeTrail(uint8_t b, CodePage codePage) {
  const size_t row = SelectRow(codePage);
  const CodePageRow& r = gTable[row];
  // As ByteKindAt decides: a double-byte row calls a byte in neither set
  // Single; the other rows call a byte Trail only after a lead byte.
  if (row < 2) return r.LeadSet.Has(b) || r.TrailSet.Has(b);
  return !r.LeadSet.Empty();
}

ByteKind ByteKindAt(std::string_view text, int32_t position,
                    CodePage codePage) {
  if (position < 1 || static_cast<size_t>(position) > text.size()) {
    return ByteKind::Single;
  }
  const size_t row = SelectRow(codePage);
  const CodePageRow& r = gTable[row];
  const size_t index = static_cast<size_t>(position) - 1;
  const uint8_t b = ByteAt(text, index);
  if (index == 0) return r.LeadSet.Has(b) ? ByteKind::Lead : ByteKind::Single;
  // Only the two double-byte rows know their trail bytes; under the system's
  // row any byte after an odd run of lead bytes is a Trail byte.
  if (row < 2 && !r.LeadSet.Has(b) && !r.TrailSet.Has(b)) {
    return ByteKind::Single;
  }
  size_t leadRun = 0;
  for (size_t i = index; i > 0 && r.LeadSet.Has(ByteAt(text, i - 1)); --i) {
    ++leadRun;
  }
  if (leadRun % 2 == 1) return ByteKind::Trail;
  return r.LeadSet.Has(b) ? ByteKind::Lead : ByteKind::Single;
}

}  // namespace pelorin
