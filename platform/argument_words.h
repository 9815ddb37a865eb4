// The argument words of a command line that the system hands over as one
// string, as Windows does.
#ifndef PELORIN_PLATFORM_ARGUMENT_WORDS_H_
#define PELORIN_PLATFORM_ARGUMENT_WORDS_H_

#include <string_view>
#include <vector>

#include "text/code_page.h"
#include "text/text.h"

namespace pelorin {

// The words of one command-line string, as Windows hands it over: split at
// bytes 0x01..0x20 outside double quotes, the quotes dropped, no escape
// character, empty words ("") dropped. The byte after one in `leadBytes` is
// the second half of a character, never a separator or a quote.
std::vector<Text> SplitCommandLine(std::string_view line,
                                   const ByteSet& leadBytes);

}  // namespace pelorin

#endif  // PELORIN_PLATFORM_ARGUMENT_WORDS_H_
