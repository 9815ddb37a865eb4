// Every operating-system call of the converter, behind one small interface
// with a POSIX and a Windows implementation.
#ifndef PELORIN_PLATFORM_PLATFORM_H_
#define PELORIN_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "text/code_page.h"
#include "text/text.h"

namespace pelorin::platform {

// Process start-up: standard handles made safe, broken pipes turned into
// ordinary write errors, the system's code page read. `argc`/`argv` are
// main's; Windows ignores them and reads the one command-line string.
void StartUp(int argc, char** argv);

// The argument words after the program's name.
std::vector<Text> ArgumentWords();

// The file name (no folder) of the running program, for the last-chance report.
Text ModuleFileName();

// The system's ANSI code page and its lead bytes; 0 and empty where the
// system has no such notion.
CodePage AnsiCodePage();
ByteSet AnsiLeadBytes();

// The longest full path the platform accepts, in bytes.
size_t MaxFullPathLength();

// `path` made absolute against the working directory, "." and ".." resolved.
// Empty when the path cannot be expanded at all.
std::optional<Text> FullPath(std::string_view path);

// True when `path` names an existing entry that is not a directory.
bool FileExists(std::string_view path);

// An input file opened for reading; the handle closes when it goes.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Opens `path` read-only, denying write sharing where the system can.
  // Never blocks: a FIFO or a device opens at once. False on failure.
  bool Open(std::string_view path);
  // The size the system reports; 0 for anything that is not a regular file.
  // Empty when the size cannot be had.
  std::optional<uint64_t> Size();
  // Reads up to `count` bytes; the count read, 0 at the end, -1 on failure.
  int64_t Read(uint8_t* buffer, size_t count);

 private:
  intptr_t FHandle = -1;
};

// Zero-filled memory that costs no resident pages until it is written.
// Null when it cannot be had; `bytes` must not be 0.
void* AllocateZeroed(size_t bytes);
void FreeZeroed(void* memory, size_t bytes);
// Gives the whole pages inside the `bytes` at `memory` (AllocateZeroed
// memory) back to the system; the caller never touches those bytes again.
void DiscardPages(void* memory, size_t bytes);

// What a path names: nothing (or nothing that can be looked at), a
// directory, or anything else, followed through symbolic links.
enum class EntryKind : uint8_t { None, Directory, File };
EntryKind KindOf(std::string_view path);

// One entry of a directory listing. `IsLink` marks a symbolic link (or a
// Windows junction), which a walk over a tree does not descend into.
struct DirectoryEntry {
  Text Name;
  EntryKind Kind = EntryKind::None;
  bool IsLink = false;
};

// The entries of the directory `path`, without "." and "..", in the order
// the system gives them; empty when it cannot be read.
std::optional<std::vector<DirectoryEntry>> ListDirectory(std::string_view path);

// The separator this system puts between the parts of a path.
char PathSeparator();

// What to add to "no such file or folder: `path`" for a path that names
// nothing: on Windows a '?', which no file name holds, stands for a
// character the system's code page cannot hold. Empty otherwise.
Text MissingPathNote(std::string_view path);

// Where the last part of `path` (the file name) begins: after its last
// separator ('/', on Windows also '\\' and a drive's ':', never the trail
// byte of a double-byte character); 0 when it has none.
size_t FileNameStart(std::string_view path);

// Makes the directory `path` and every missing one above it; 0 when it
// exists as a directory afterwards, else the system's error code.
int32_t MakeDirectories(std::string_view path);

// The error code that CreateNew and Rename(…, false) give for a name that is
// taken already.
inline constexpr int32_t kNameTaken = -17;

// A file written from its start; the handle closes when it goes.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Creates `path`, which must not exist yet; 0, kNameTaken, or the
  // system's error code.
  int32_t CreateNew(std::string_view path);
  // Writes all `count` bytes; 0, or the system's error code.
  int32_t Write(const uint8_t* bytes, size_t count);
  // Closes the file, its bytes handed to the system; 0, or the error code.
  int32_t Close();

 private:
  intptr_t FHandle = -1;
};

// Gives the file `from` the name `to`, in one step. With `replace` an
// existing `to` is replaced; without, a taken `to` gives kNameTaken and
// nothing changes. 0, or the system's error code.
int32_t RenameFile(std::string_view from, std::string_view to, bool replace);

// Removes the file `path`; false when it could not be removed.
bool RemoveFile(std::string_view path);

// The system's words for the error `code` (kNameTaken included).
Text ErrorText(int32_t code);

// Standard error, for the lines a program writes beside its output.
bool StdErrIsTerminal();
// The end of such a line: "\n", and "\r\n" on Windows.
std::string_view LineEnd();
// Writes all `count` bytes; 0, or the system's error code.
int32_t WriteStdErr(const uint8_t* bytes, size_t count);

// The error code of a standard output that could not be opened.
inline constexpr int32_t kStdOutOpenError = 105;

// Standard output at the lowest level.
struct StdOutState {
  int32_t OpenError = 0;  // 0, or kStdOutOpenError
  bool IsTerminal = false;
};
StdOutState OpenStdOut();
// Writes all `count` bytes; 0, or the system's error code.
int32_t WriteStdOut(const uint8_t* bytes, size_t count);

// The message of EInOutError for a system error `code`.
Text InOutErrorMessage(int32_t code);

}  // namespace pelorin::platform

#endif  // PELORIN_PLATFORM_PLATFORM_H_
