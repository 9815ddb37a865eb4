// The DhtmlXQ document around the moves: frame lines, fixed tags, header
// tags, result and initial position; and the writer of one tag line.
#ifndef PELORIN_DHTMLXQ_DOCUMENT_H_
#define PELORIN_DHTMLXQ_DOCUMENT_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "text/text.h"
#include "xqf/header.h"

namespace pelorin {

// The result words, GBK row then Big5 row, for codes 1..4.
extern const std::array<std::array<std::string_view, 4>, 2> kResultNames;

// One line "[DhtmlXQ_name]value[/DhtmlXQ_name]" CR LF, as one write.
void WriteTag(std::string_view name, std::string_view value);

// The result word of `code` (taken as 4 outside 1..4); the Big5 row for
// code page 950, the GBK row for every other.
std::string_view ResultName(int32_t code, CodePage codePage);

// The two binit characters of a SquareCode: x then 9 - y, "99" off the board.
std::array<char, 2> SquareDigits(uint8_t code);

// Lines 1 to 13: frame, ver, init, header tags, result, binit.
void WriteDocumentHead(const GameRecord& record, CodePage codePage);

// Lines 15 to 17: refer, generator, frame.
void WriteDocumentTail();

}  // namespace pelorin

#endif  // PELORIN_DHTMLXQ_DOCUMENT_H_
