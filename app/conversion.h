// One conversion run and the program's main sequence around it.
#ifndef PELORIN_APP_CONVERSION_H_
#define PELORIN_APP_CONVERSION_H_

#include <string_view>
#include <vector>

#include "text/text.h"
#include "xqf/body_mask.h"
#include "xqf/judgement.h"

namespace pelorin {

// Writes "**Error**: ", `message` and CR LF as one write.
void WriteErrorLine(std::string_view message);

// Loads the file at `sourcePath`, decodes it and writes the document; every
// failure inside becomes an error line. Throws only when writing that error
// line fails.
void RunConversion(std::string_view sourcePath, CodePage codePage);

// Converts the bytes of a file already in memory, as RunConversion does after
// loading, reading with what `pool` holds where the file alone does not tell
// its mask, and judges the file. For the web page, the fuzzer and the tests.
Judgement ConvertBytes(std::string_view fileBytes, CodePage codePage,
                       const MaskPool* pool = nullptr);

// Loads and converts the file at `sourcePath` as RunConversion does, with
// what `pool` holds, and judges the file. For the batch command.
Judgement ConvertFile(std::string_view sourcePath, CodePage codePage,
                      const MaskPool* pool = nullptr);

// The report of an exception that escaped every handler:
// "Exception <class> in module <module> at <address>.\r\n<message>[.]\r\n\r\n",
// a full stop added to a message that does not end with one.
Text LastChanceReport(std::string_view className, const void* address,
                      std::string_view message, std::string_view module);

// The main sequence over the argument words: usage text, missing-file
// message or one conversion. Throws only when writing an error line fails.
void RunMainSequence(const std::vector<Text>& words);

}  // namespace pelorin

#endif  // PELORIN_APP_CONVERSION_H_
