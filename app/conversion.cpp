/*
 * Carries one conversion from the file's bytes to the written document and turns each failure into
 * an error line. ConvertStream decodes the header, reads the move tree, releases the bytes, then
 * writes the head, the moves and the tail in that order, and judges the game only when asked.
 * ReportingFailures catches Exception and bad_alloc and writes a single error line.
 * JudgingFailures records a judgement of the failure before rethrowing it into that handler.
 * RunMainSequence checks the argument words and that the file exists before it converts.
 */
#include "app/conversion.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#include "app/command_line.h"
#include "platform/exceptions.h"
#include "platform/memory_stream.h"
#include "platform/platform.h"
#include "platform/std_out.h"
#include "dhtmlxq/document.h"
#include "dhtmlxq/moves.h"
#include "xqf/header.h"
#include "xqf/judgement.h"
#include "xqf/mask_pool.h"
#include "xqf/move_tree.h"

namespace pelorin {
namespace {

// Decodes the loaded `file` (releasing it before the first document byte)
// and writes the document; with `judge`, judges the game on the way.
Judgement ConvertStream(TMemoryStream& file, CodePage codePage,
                        const MaskPool* pool, bool judge) {
  std::optional<GameRecord> record = DecodeXqfHeader(file, codePage, pool);
  if (!record) {
    Judgement failed;
    if (judge) {
      // Without a record, the judgement gets the name of the failed check (empty if there is none)
      // and byte 2 of the file, which is 0 when the file has two bytes or fewer.
      failed = JudgeFailure(FailedCheck(file).value_or(""),
                            file.Size() > 2 ? file.Data()[2] : 0);
    }
    file.Release();
    return failed;
  }
  const MoveTree tree = ReadMoveTree(file, *record, codePage);
  // The file's bytes are released before the first write, so they are not held while the document
  // goes out.
  file.Release();
  WriteDocumentHead(*record, codePage);
  WriteDocumentMoves(tree);
  WriteDocumentTail();
  if (!judge) return {};
  return JudgeGame(*record, tree);
}

// Runs `body`, turning every failure into the error line. The file, the
// record and the tree are locals of `body`, gone before the line is written.
template <typename Body>
void ReportingFailures(Body body) {
  try {
    body();
  } catch (const Exception& e) {
    WriteErrorLine(e.Message());
  } catch (const std::bad_alloc&) {
    WriteErrorLine("Out of memory");
  }
}

// Runs `convert` as ReportingFailures does, and judges a failure by its
// message.
template <typename Convert>
Judgement JudgingFailures(Convert convert) {
  Judgement judgement;
  ReportingFailures([&] {
    try {
      judgement = convert();
    } catch (const Exception& e) {
      judgement = JudgeFailure(e.Message());
      // Rethrown so that ReportingFailures still writes the error line once the judgement is set.
      throw;
    } catch (const std::bad_alloc&) {
      judgement = JudgeFailure("out of memory");
      throw;
    }
  });
  return judgement;
}

}  // namespace

void WriteErrorLine(std::string_view message) {
  WriteOut(std::string_view("**Error**: "), message,
           std::string_view("\r\n"));
}

Text LastChanceReport(std::string_view className, const void* address,
                      std::string_view message, std::string_view module) {
  // The address as 16 hexadecimal digits, upper case.
  const auto value = reinterpret_cast<uintptr_t>(address);
  Text where;
  // Shifts run from 60 down to 0 in steps of 4 and take the 16 nibbles from the top. For example,
  // 0x401A2B gives 0000000000401A2B.
  for (int shift = 60; shift >= 0; shift -= 4) {
    where += "0123456789ABCDEF"[(value >> shift) & 0xF];
  }
  Text report = "Exception ";
  report += className;
  report += " in module ";
  report += module;
  report += " at ";
  report += where;
  report += ".\r\n";
  report += message;
  // An empty message gets no full stop, so the report then ends in three CR LF pairs.
  if (!message.empty() && message.back() != '.') report += '.';
  report += "\r\n\r\n";
  return report;
}

void RunConversion(std::string_view sourcePath, CodePage codePage) {
  ReportingFailures([&] {
    TMemoryStream file = LoadFile(sourcePath);
    ConvertStream(file, codePage, nullptr, false);
  });
}

Judgement ConvertBytes(std::string_view fileBytes, CodePage codePage,
                       const MaskPool* pool) {
  return JudgingFailures([&] {
    TMemoryStream file;
    file.SetSize(static_cast<int32_t>(fileBytes.size()));
    // Empty input skips memcpy, whose pointers might then be null.
    if (!fileBytes.empty()) {
      std::memcpy(file.Data(), fileBytes.data(), fileBytes.size());
    }
    return ConvertStream(file, codePage, pool, true);
  });
}

Judgement ConvertFile(std::string_view sourcePath, CodePage codePage,
                      const MaskPool* pool) {
  return JudgingFailures([&] {
    TMemoryStream file = LoadFile(sourcePath);
    return ConvertStream(file, codePage, pool, true);
  });
}

void RunMainSequence(const std::vector<Text>& words) {
  ReportingFailures([&] {
    // Any word count other than two, or a code word other than GBK or BIG5 in any case, prints the
    // usage text only.
    if (words.size() != 2) {
      WriteOut(kUsageText);
      return;
    }
    const std::optional<CodePage> codePage = CodePageOfWord(words[0]);
    if (!codePage) {
      WriteOut(kUsageText);
      return;
    }
    const Text trimmed = TrimPathArgument(words[1]);
    // When the system cannot expand the path, the trimmed argument is used as it stands.
    const Text sourcePath = ExpandSourcePath(trimmed).value_or(trimmed);
    if (!platform::FileExists(sourcePath)) {
      WriteOut(kMissingFileMessage, sourcePath);
      return;
    }
    RunConversion(sourcePath, *codePage);
  });
}

}  // namespace pelorin
