// The platform layer on Windows. Only the ANSI ("A") calls are used, so that
// arguments and paths stay the bytes of the system's code page throughout.
#include <windows.h>

#include <string>

#include "platform/argument_words.h"
#include "platform/platform.h"

namespace pelorin::platform {
namespace {

CodePage gAnsiCodePage = 0;
ByteSet gAnsiLeadBytes;

// The longest full path the ANSI calls take: MAX_PATH bytes with the NUL.
constexpr size_t kMaxFullPath = MAX_PATH - 1;

// The largest piece handed to one ReadFile or WriteFile.
constexpr size_t kMaxTransfer = size_t{1} << 30;

// Windows reports a full disk as ERROR_DISK_FULL or, for some file systems
// and pipes, ERROR_HANDLE_DISK_FULL; a write that stops short without an
// error means the same. All three are shown as the runtime's code 101.
constexpr int32_t kDiskFull = 101;

// A path for a C-string call; a path holding a NUL byte names nothing.
std::optional<std::string> OsPath(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(path);
}

// Conversions in the ANSI code page, the one the "A" calls use.
std::wstring Widen(const std::string& bytes) {
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), n);
  return wide;
}

Text Narrow(const std::wstring& wide) {
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0,
                                    nullptr, nullptr);
  Text bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), size, bytes.data(), n, nullptr,
                      nullptr);
  return bytes;
}

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

void StartUp(int, char**) {
  // Failures are reported on standard output, never in a message box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
               SEM_NOOPENFILEERRORBOX);
  gAnsiCodePage = static_cast<CodePage>(GetACP());
  CPINFO info;
  if (GetCPInfo(CP_ACP, &info) == 0) return;
  // LeadByte holds inclusive ranges as pairs, ended by a pair of zeros.
  for (size_t i = 0; i + 1 < MAX_LEADBYTES; i += 2) {
    const uint8_t first = info.LeadByte[i];
    const uint8_t last = info.LeadByte[i + 1];
    if (first == 0 && last == 0) break;
    gAnsiLeadBytes.AddRange(first, last);
  }
}

std::vector<Text> ArgumentWords() {
  std::vector<Text> words = SplitCommandLine(GetCommandLineA(), gAnsiLeadBytes);
  // The first word is the program's name.
  if (!words.empty()) words.erase(words.begin());
  return words;
}

Text ModuleFileName() {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, buffer.data(),
                                       static_cast<DWORD>(buffer.size()));
    if (n == 0) return "Pelorin.exe";
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  const size_t slash = buffer.find_last_of("\\/");
  return slash == Text::npos ? buffer : buffer.substr(slash + 1);
}

CodePage AnsiCodePage() { return gAnsiCodePage; }
ByteSet AnsiLeadBytes() { return gAnsiLeadBytes; }

size_t MaxFullPathLength() { return kMaxFullPath; }

std::optional<Text> FullPath(std::string_view path) {
  if (path.empty()) return Text();  // an empty argument names nothing
  const std::optional<std::string> osPath = OsPath(path);
  if (!osPath) return std::nullopt;
  // Through UTF-16, as GetFullPathNameA does inside, but without its limit
  // of MAX_PATH: a long path must come back whole to be refused by length.
  const std::wstring wide = Widen(*osPath);
  if (wide.empty()) return std::nullopt;
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::nullopt;
  std::wstring full(needed, L'\0');
  const DWORD n = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (n == 0 || n >= needed) return std::nullopt;
  full.resize(n);
  return Narrow(full);
}

bool FileExists(std::string_view path) {
  const std::optional<std::string> osPath = OsPath(path);
  if (!osPath) return false;
  const DWORD attributes = GetFileAttributesA(osPath->c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

InputFile::~InputFile() {
  if (FHandle != -1) CloseHandle(AsHandle(FHandle));
}

bool InputFile::Open(std::string_view path) {
  const std::optional<std::string> osPath = OsPath(path);
  if (!osPath) return false;
  // Readers may share the file, writers may not: a file that another process
  // holds open for writing fails here, and nobody writes while it loads.
  const HANDLE handle =
      CreateFileA(osPath->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FHandle = reinterpret_cast<intptr_t>(handle);
  return true;
}

std::optional<uint64_t> InputFile::Size() {
  const HANDLE handle = AsHandle(FHandle);
  // A device or a pipe counts as empty and is never read, so it cannot block.
  if (GetFileType(handle) != FILE_TYPE_DISK) return 0;
  LARGE_INTEGER size;
  if (GetFileSizeEx(handle, &size) == 0 || size.QuadPart < 0) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(size.QuadPart);
}

int64_t InputFile::Read(uint8_t* buffer, size_t count) {
  DWORD n = 0;
  const auto piece = static_cast<DWORD>(count < kMaxTransfer ? count
                                                             : kMaxTransfer);
  if (ReadFile(AsHandle(FHandle), buffer, piece, &n, nullptr) == 0) return -1;
  return n;
}

void* AllocateZeroed(size_t bytes) {
  // Committed pages read as zero and take no memory until first touched.
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT,
                      PAGE_READWRITE);
}

void FreeZeroed(void* memory, size_t) { VirtualFree(memory, 0, MEM_RELEASE); }

void DiscardPages(void* memory, size_t bytes) {
  // Decommitted pages fault when touched; the caller never touches them,
  // and FreeZeroed still releases the whole reservation.
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const uintptr_t pageSize = info.dwPageSize;
  const auto begin = reinterpret_cast<uintptr_t>(memory);
  const uintptr_t first = (begin + pageSize - 1) & ~(pageSize - 1);
  const uintptr_t last = (begin + bytes) & ~(pageSize - 1);
  if (last > first) {
    VirtualFree(reinterpret_cast<void*>(first), last - first, MEM_DECOMMIT);
  }
}

StdOutState OpenStdOut() {
  StdOutState state;
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    state.OpenError = kStdOutOpenError;
    return state;
  }
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
    state.OpenError = kStdOutOpenError;
    return state;
  }
  state.IsTerminal = type == FILE_TYPE_CHAR;
  return state;
}

int32_t WriteStdOut(const uint8_t* bytes, size_t count) {
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  while (count > 0) {
    const auto piece = static_cast<DWORD>(count < kMaxTransfer ? count
                                                               : kMaxTransfer);
    DWORD written = 0;
    if (WriteFile(handle, bytes, piece, &written, nullptr) == 0) {
      const DWORD error = GetLastError();
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        return kDiskFull;
      }
      return static_cast<int32_t>(error);
    }
    if (written == 0) return kDiskFull;
    bytes += written;
    count -= written;
  }
  return 0;
}

Text InOutErrorMessage(int32_t code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
  }
}

}  // namespace pelorin::platform
