// The two argument words: the code word that chooses the code page, and the
// path of the game file, trimmed and made absolute.
#ifndef PELORIN_APP_COMMAND_LINE_H_
#define PELORIN_APP_COMMAND_LINE_H_

#include <optional>
#include <string_view>
#include <vector>

#include "text/code_page.h"
#include "text/text.h"

namespace pelorin {

inline constexpr std::string_view kUsageText =
    "Pelorin GBK GBK.XQF\r\nPelorin Big5 Big5.XQF\r\n";
inline constexpr std::string_view kMissingFileMessage =
    "**Error**: Source file not Exist: \r\n";

// `word` with the ASCII letters a..z upper-cased; every other byte unchanged.
Text UpperCaseAscii(std::string_view word);

// 936 for "GBK", 950 for "BIG5" (after upper-casing); empty otherwise.
std::optional<CodePage> CodePageOfWord(std::string_view word);

// `path` without its leading and trailing bytes 0x00..0x20.
Text TrimPathArgument(std::string_view path);

// The full path of the trimmed argument. Throws EPathTooLong past the
// platform's limit; empty when the system cannot expand it.
std::optional<Text> ExpandSourcePath(std::string_view trimmed);

}  // namespace pelorin

#endif  // PELORIN_APP_COMMAND_LINE_H_
