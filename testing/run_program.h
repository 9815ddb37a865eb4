// Test support: runs the real executable with argument words and collects
// every byte of its standard output and its exit code.
#ifndef PELORIN_TESTING_RUN_PROGRAM_H_
#define PELORIN_TESTING_RUN_PROGRAM_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/text.h"

namespace pelorin::testing {

struct ProgramResult {
  int ExitCode = -1;  // -1 when the program did not exit normally
  Text Output;
};

// Where the child's standard output goes.
enum class StdOutTarget {
  Pipe,        // collected into Output
  Closed,      // no standard output at all
  BrokenPipe,  // a pipe whose reader is already gone
  File,        // the file `stdoutPath` (a device such as /dev/full too)
};

struct RunOptions {
  StdOutTarget Target = StdOutTarget::Pipe;
  std::string StdOutPath;
  std::string WorkDir;  // empty: the current one
  // Where the child's standard error goes; empty: where the caller's goes.
  std::string StdErrPath;
  // The child's address-space limit in bytes; 0 for none (POSIX only).
  uint64_t AddressSpaceLimit = 0;
  // Windows only. The command line after the program's name as it stands,
  // instead of every argument in double quotes.
  std::optional<Text> RawArguments;
};

// Runs `program` with `args` (not including the program name).
ProgramResult RunProgram(const std::string& program,
                         const std::vector<Text>& args,
                         const RunOptions& options = {});

// A fresh, empty folder for one test's files; removed by RemoveTree.
std::string MakeTempDir();
void RemoveTree(const std::string& path);

}  // namespace pelorin::testing

#endif  // PELORIN_TESTING_RUN_PROGRAM_H_
