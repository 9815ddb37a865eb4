// Test support on Windows: runs the program through CreateProcessA with its
// standard output on a pipe, a file or nothing. A child inherits the locale
// that Wine was started under, not the one of its environment block.
#include <windows.h>

#include <filesystem>
#include <system_error>

#include "testing/run_program.h"

namespace pelorin::testing {
namespace {

// "program" "arg" ..., or the raw arguments after the quoted program name.
std::string CommandLine(const std::string& program,
                         const std::vector<Text>& args,
                         const RunOptions& options) {
  Text line = "\"" + program + "\"";
  if (options.RawArguments) {
    line += " " + *options.RawArguments;
  } else {
    for (const Text& arg : args) line += " \"" + arg + "\"";
  }
  return line;
}

HANDLE OpenStdOutFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE && GetFileType(file) == FILE_TYPE_DISK) {
    SetEndOfFile(file);
  }
  return file;
}

}  // namespace

ProgramResult RunProgram(const std::string& program,
                         const std::vector<Text>& args,
                         const RunOptions& options) {
  ProgramResult result;
  // The program's path is made whole here, while the working directory is
  // still the test's own (under Wine "/x" becomes "Z:\x").
  char fullProgram[MAX_PATH];
  if (GetFullPathNameA(program.c_str(), MAX_PATH, fullProgram, nullptr) == 0) {
    return result;
  }
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  HANDLE childOut = nullptr;
  switch (options.Target) {
    case StdOutTarget::Pipe:
    case StdOutTarget::BrokenPipe:
      if (CreatePipe(&readEnd, &writeEnd, &inherit, 0) == 0) return result;
      SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
      childOut = writeEnd;
      // With no reader left anywhere, the child's first write fails at once.
      if (options.Target == StdOutTarget::BrokenPipe) {
        CloseHandle(readEnd);
        readEnd = nullptr;
      }
      break;
    case StdOutTarget::Closed:
      break;
    case StdOutTarget::File:
      writeEnd = OpenStdOutFile(options.StdOutPath);
      if (writeEnd == INVALID_HANDLE_VALUE) return result;
      childOut = writeEnd;
      break;
  }
  HANDLE childErr = nullptr;
  if (!options.StdErrPath.empty()) {
    childErr = OpenStdOutFile(options.StdErrPath);
    if (childErr == INVALID_HANDLE_VALUE) childErr = nullptr;
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = childOut;
  startup.hStdError = childErr;
  PROCESS_INFORMATION process = {};
  std::string commandLine = CommandLine(fullProgram, args, options);
  const BOOL started = CreateProcessA(
      nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
      options.WorkDir.empty() ? nullptr : options.WorkDir.c_str(), &startup,
      &process);
  if (writeEnd != nullptr) CloseHandle(writeEnd);
  if (childErr != nullptr) CloseHandle(childErr);
  if (readEnd != nullptr) {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) != 0 &&
           n > 0) {
      result.Output.append(buffer, n);
    }
    CloseHandle(readEnd);
  }
  if (started == 0) return result;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  if (GetExitCodeProcess(process.hProcess, &exitCode) != 0) {
    result.ExitCode = static_cast<int>(exitCode);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

std::string MakeTempDir() {
  char base[MAX_PATH];
  const DWORD n = GetTempPathA(MAX_PATH, base);
  if (n == 0 || n >= MAX_PATH) return "";
  static int counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string path = std::string(base) + "pelorin_test_" +
                             std::to_string(GetCurrentProcessId()) + "_" +
                             std::to_string(counter++);
    if (CreateDirectoryA(path.c_str(), nullptr) != 0) return path;
  }
  return "";
}

void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(path, error);
}

}  // namespace pelorin::testing
