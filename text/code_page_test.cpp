/*
 * Tests the process-wide code-page table, ByteKindAt and MayBeTrail. KindsOf turns each position's
 * kind into a letter, so a whole text's classification compares as one string. The cases cover
 * lead runs of odd and even length, bytes outside a row's trail ranges, and single-byte pages.
 * Tests that call InitCodePageTable change the shared row 2 and set it back to code page 0 with no
 * lead bytes, which the case for code page 0 relies on. ExpectNoTrailWhereRuledOut checks
 * MayBeTrail against ByteKindAt by brute force.
 */
#include "text/code_page.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using namespace std::string_literals;

// The kinds of every position, as S, L and T.
std::string KindsOf(const Text& text, CodePage codePage) {
  std::string kinds;
  for (int32_t p = 1; p <= static_cast<int32_t>(text.size()); ++p) {
    // Indexes "SLT" by the enum's value (Single 0, Lead 1, Trail 2), so a Trail byte gives 'T'.
    kinds += "SLT"[static_cast<int>(ByteKindAt(text, p, codePage))];
  }
  return kinds;
}

TEST(ByteKindAtTest, ClassifiesEveryPosition) {
  struct Case { CodePage codePage; Text text; std::string kinds; };
  const Case kCases[] = {
      {936, "\x41\x42", "SS"},
      {936, "\xD6\xD0\xCE\xC4", "LTLT"},
      {936, "\x41\xD6\xD0\x42", "SLTS"},
      {936, "\xD6\xD0\xCE", "LTL"},
      {936, "\x81\x81\x81\x81", "LTLT"},
      {936, "\x81\x81\x81", "LTL"},
      {936, "\x81\x40\x81", "LTL"},
      {936, "\x81\x61", "LT"},
      {936, "\x81\x7F", "LS"},
      {936, "\x81\x30", "LS"},
      {936, "\xFF\xFF", "SS"},
      {950, "\xA4\x40", "LT"},
      {950, "\xA4\xA4\xA4", "LTL"},
      {950, "\xA4\x7F", "LS"},
      {950, "\xA4\x80", "LS"},
      {950, "\xA4\xA0", "LS"},
      {950, "\xFA\x40", "SS"},
      {1252, "\xD6\xD0", "SS"},
      {437, "\xD6\xD0", "SS"},
      {0, "\xD6\xD0", "SS"},  // row 2 still empty: no lead bytes
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.codePage);
    SCOPED_TRACE(c.kinds);
    EXPECT_EQ(KindsOf(c.text, c.codePage), c.kinds);
  }
}

TEST(ByteKindAtTest, PositionsOutsideTheTextAreSingle) {
  const Text text = "\xD6\xD0";
  // The extremes exercise both bounds of the position check; 3 is one past the two-byte text.
  for (int32_t p : {0, -1, INT32_MIN, 3, INT32_MAX}) {
    EXPECT_EQ(ByteKindAt(text, p, 936), ByteKind::Single) << p;
  }
  EXPECT_EQ(ByteKindAt("", 1, 936), ByteKind::Single);
}

// Row 2 has no trail set: any byte after an odd run of leads is a trail.
TEST(ByteKindAtTest, SystemRowPairsAnyByteAfterALead) {
  ByteSet lead;
  lead.Add(0x81);
  InitCodePageTable(932, lead);
  // Row 2 has no trail set, so 0x30 counts as a Trail byte after a single lead byte.
  EXPECT_EQ(KindsOf("\x81\x30", 932), "LT");
  EXPECT_EQ(KindsOf("\x30\x81", 932), "SL");
  // 936 and 950 keep their own rows even when the system uses one of them.
  InitCodePageTable(936, ByteSet());
  EXPECT_EQ(KindsOf("\xD6\xD0", 936), "LT");
  // Puts row 2 back to its start-up state.
  InitCodePageTable(0, ByteSet());
}

// Every byte MayBeTrail rules out is no Trail byte after any byte, nor
// after runs of one to three lead bytes.
void ExpectNoTrailWhereRuledOut(CodePage codePage, uint8_t lead) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    if (MayBeTrail(byte, codePage)) continue;
    for (int x = 0; x < 256; ++x) {
      // Puts byte x first, so position 2 holds the byte under test.
      const Text pair = {static_cast<char>(x), static_cast<char>(byte)};
      EXPECT_NE(ByteKindAt(pair, 2, codePage), ByteKind::Trail)
          << b << " " << x;
    }
    // Runs of one to three lead bytes cover both odd runs, which pair, and even runs, which don't.
    for (size_t run = 1; run <= 3; ++run) {
      const Text text = Text(run, static_cast<char>(lead)) +
                        static_cast<char>(byte);
      EXPECT_NE(ByteKindAt(text, static_cast<int32_t>(run + 1), codePage),
                ByteKind::Trail)
          << b << " " << run;
    }
  }
}

TEST(MayBeTrailTest, RulesOutOnlyBytesThatAreNeverTrail) {
  EXPECT_FALSE(MayBeTrail('\r', 936));
  EXPECT_FALSE(MayBeTrail('\r', 950));
  EXPECT_FALSE(MayBeTrail('\r', 1252));
  EXPECT_TRUE(MayBeTrail(0x40, 936));
  ExpectNoTrailWhereRuledOut(936, 0x81);
  ExpectNoTrailWhereRuledOut(950, 0xA4);
  ExpectNoTrailWhereRuledOut(1252, 0x81);
  ByteSet lead;
  lead.Add(0x81);
  InitCodePageTable(932, lead);
  // With a lead set in row 2, any byte can follow a lead as a Trail byte, so '\r' is no longer
  // ruled out as it is under 1252.
  EXPECT_TRUE(MayBeTrail('\r', 932));
  ExpectNoTrailWhereRuledOut(932, 0x81);
  InitCodePageTable(0, ByteSet());
}

TEST(CodePageTableTest, RowsHoldTheirRanges) {
  const CodePageTable& table = GetCodePageTable();
  EXPECT_EQ(table[0].CodePage, 936);
  EXPECT_EQ(table[1].CodePage, 950);
  EXPECT_EQ(table[3].CodePage, 1252);
  EXPECT_TRUE(table[0].LeadSet.Has(0x81) && table[0].LeadSet.Has(0xFE));
  EXPECT_FALSE(table[0].LeadSet.Has(0x80) || table[0].LeadSet.Has(0xFF));
  EXPECT_FALSE(table[0].TrailSet.Has(0x7F) || table[0].TrailSet.Has(0xFF));
  EXPECT_TRUE(table[1].LeadSet.Has(0xF9));
  EXPECT_FALSE(table[1].LeadSet.Has(0xFA));
  EXPECT_FALSE(table[1].TrailSet.Has(0x80) || table[1].TrailSet.Has(0xA0));
  // Row 2 never gets a trail set, and row 3 has no lead bytes, so every byte under it is Single.
  EXPECT_TRUE(table[2].TrailSet.Empty() && table[3].LeadSet.Empty());
}

}  // namespace
}  // namespace pelorin
