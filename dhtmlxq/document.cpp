/*
 * Writes the DhtmlXQ text that surrounds the moves. WriteDocumentHead emits the opening frame
 * line, a ver line chosen by code page, the init line, the header tags that have a value, the
 * result line and the binit position. WriteDocumentTail emits the refer, generator and closing
 * frame lines. Every tag line goes to standard output through WriteTag or WriteOut, so a document
 * is the head, then the moves, then the tail.
 */
#include "dhtmlxq/document.h"

#include "platform/std_out.h"

namespace pelorin {
namespace {

// The viewer web site is xiangqi.example.org: the ver tag names it with its
// dots as underscores, the refer tag links its root and its viewer frame.
constexpr std::string_view kFrameOpen = "[DhtmlXQ]\r\n";
constexpr std::string_view kVerGbk =
    "[DhtmlXQ_ver]xiangqi_example_org[/DhtmlXQ_ver]\r\n";
constexpr std::string_view kVerBig5 =
    "[DhtmlXQ_ver]xiangqi_example_org_big5[/DhtmlXQ_ver]\r\n";
constexpr std::string_view kInit = "[DhtmlXQ_init]500,350[/DhtmlXQ_init]\r\n";
constexpr std::string_view kRefer =
    "[DhtmlXQ_refer]http%3A//xiangqi.example.org/%0D%0Ahttp%3A//"
    "xiangqi.example.org/vidod/dhtmlxq/frame.htm[/DhtmlXQ_refer]\r\n";
constexpr std::string_view kGenerator =
    "[DhtmlXQ_generator]pelorin.example.org[/DhtmlXQ_generator]\r\n";
constexpr std::string_view kFrameClose = "[/DhtmlXQ]\r\n";

// Reads the record member through the table row's pointer to member; an empty value writes no line
// at all, so a header with no text keeps only the fixed lines.
void WriteHeaderText(const GameRecord& record, size_t row) {
  const HeaderTextField& field = kHeaderTextTable[row];
  const Text& value = record.*field.Field;
  if (!value.empty()) WriteTag(field.Tag, value);
}

}  // namespace

// Indexed as [row][code - 1]; ResultName picks the row and clamps the code so that the index stays
// within 0..3.
const std::array<std::array<std::string_view, 4>, 2> kResultNames = {{
    {"\xBA\xEC\xCA\xA4", "\xBA\xDA\xCA\xA4", "\xBA\xCD\xC6\xE5",
     "\xCE\xB4\xD6\xAA"},
    {"\xAC\xF5\xB3\xD3", "\xB6\xC2\xB3\xD3", "\xA9\x4D\xB4\xD1",
     "\xA5\xBC\xAA\xBE"},
}};

void WriteTag(std::string_view name, std::string_view value) {
  WriteOut(std::string_view("[DhtmlXQ_"), name, ']', value,
           std::string_view("[/DhtmlXQ_"), name, std::string_view("]\r\n"));
}

std::string_view ResultName(int32_t code, CodePage codePage) {
  // Any code outside 1..4, including 0 and negatives, is read as 4; every code page other than
  // 950, 1252 for instance, takes the first row.
  if (code < 1 || code > 4) code = 4;
  return kResultNames[codePage == 950 ? 1 : 0][static_cast<size_t>(code - 1)];
}

std::array<char, 2> SquareDigits(uint8_t code) {
  // Codes 90 and above are off the board and become "99", never an out-of-range digit.
  if (code > 89) return {'9', '9'};
  // The file comes first and the rank is mirrored: code 44 gives '0' + 4 = '4' and '9' - 4 = '5',
  // so "45".
  return {static_cast<char>('0' + code / 10),
          static_cast<char>('9' - code % 10)};
}

void WriteDocumentHead(const GameRecord& record, CodePage codePage) {
  WriteOut(kFrameOpen);
  WriteOut(codePage == 950 ? kVerBig5 : kVerGbk);
  WriteOut(kInit);
  // title, event, date, place, red, black; the result; remark, author.
  for (size_t row = 0; row < 6; ++row) WriteHeaderText(record, row);
  WriteTag("result", ResultName(record.ResultCode, codePage));
  for (size_t row = 6; row < 8; ++row) WriteHeaderText(record, row);
  WriteOut(std::string_view("[DhtmlXQ_binit]"));
  for (uint8_t square : record.Squares) {
    // Each digit is a write of its own, so a console sees the binit one character at a time.
    for (char digit : SquareDigits(square)) WriteOut(digit);
  }
  WriteOut(std::string_view("[/DhtmlXQ_binit]\r\n"));
}

void WriteDocumentTail() {
  // The tail holds no game data and is the same for every document.
  WriteOut(kRefer);
  WriteOut(kGenerator);
  WriteOut(kFrameClose);
}

}  // namespace pelorin
