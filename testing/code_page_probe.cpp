// Starts up as the program does and prints row 2 of the code-page table, and
// the byte kinds of two texts under 936, 950 and row 2's code page:
//   row2 936 81-FE\r\n936 LS LT\r\n950 SS LS\r\n936 LS LT\r\n
// The Windows end-to-end tests run it under several locales.
#include <string>

#include "platform/platform.h"
#include "platform/std_out.h"
#include "text/code_page.h"

namespace {

using pelorin::Text;

Text Hex(int b) {
  return {"0123456789ABCDEF"[b >> 4], "0123456789ABCDEF"[b & 0xF]};
}

// The set as inclusive ranges: "81-9F E0-FC"; "-" when it is empty.
Text Ranges(const pelorin::ByteSet& set) {
  Text ranges;
  for (int b = 0; b < 256; ++b) {
    if (!set.Has(static_cast<uint8_t>(b))) continue;
    int last = b;
    while (last < 255 && set.Has(static_cast<uint8_t>(last + 1))) ++last;
    if (!ranges.empty()) ranges += ' ';
    ranges += Hex(b) + "-" + Hex(last);
    b = last;
  }
  return ranges.empty() ? "-" : ranges;
}

// "LS": the kind of every byte of `text`, one letter each.
Text Kinds(std::string_view text, pelorin::CodePage codePage) {
  Text kinds;
  for (int32_t p = 1; p <= static_cast<int32_t>(text.size()); ++p) {
    kinds += "SLT"[static_cast<int>(pelorin::ByteKindAt(text, p, codePage))];
  }
  return kinds;
}

}  // namespace

int main(int argc, char** argv) {
  pelorin::platform::StartUp(argc, argv);
  pelorin::InitCodePageTable(pelorin::platform::AnsiCodePage(),
                             pelorin::platform::AnsiLeadBytes());
  const pelorin::CodePageRow& row2 = pelorin::GetCodePageTable()[2];
  pelorin::WriteOut(Text("row2 "), std::to_string(row2.CodePage), Text(" "),
                    Ranges(row2.LeadSet), Text("\r\n"));
  // 81 30 is L S under GBK's own row and L T under any row 2 holding 0x81;
  // A4 80 is L T under GBK and L S under Big5.
  for (pelorin::CodePage codePage : {936, 950, row2.CodePage}) {
    pelorin::WriteOut(std::to_string(codePage), Text(" "),
                      Kinds("\x81\x30", codePage), Text(" "),
                      Kinds("\xA4\x80", codePage), Text("\r\n"));
  }
  return pelorin::FinishStdOut() ? 0 : 1;
}
