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

EntryKind KindOf(std::string_view path) {
  const std::optional<std::string> osPath = OsPath(path);
  if (!osPath) return EntryKind::None;
  const DWORD attributes = GetFileAttributesA(osPath->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::None;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Directory
                                                      : EntryKind::File;
}

std::optional<std::vector<DirectoryEntry>> ListDirectory(
    std::string_view path) {
  const std::optional<std::string> osPath = OsPath(path);
  if (!osPath) return std::nullopt;
  std::string pattern = *osPath;
  if (FileNameStart(pattern) != pattern.size()) pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty drive root has no entry at all.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) {
      return std::vector<DirectoryEntry>();
    }
    return std::nullopt;
  }
  std::vector<DirectoryEntry> entries;
  do {
    const std::string_view name = found.cFileName;
    if (name == "." || name == "..") continue;
    DirectoryEntry entry;
    entry.Name = Text(name);
    entry.Kind = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                     ? EntryKind::Directory
                     : EntryKind::File;
    entry.IsLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entries.push_back(std::move(entry));
  } while (FindNextFileA(search, &found) != 0);
  FindClose(search);
  return entries;
}

int32_t MakeDirectories(std::string_view path) {
  const std::optional<std::string> osPath = OsPath(path);
  if (!osPath || osPath->empty()) return ERROR_PATH_NOT_FOUND;
  if (KindOf(*osPath) == EntryKind::Directory) return 0;
  // Split in UTF-16: a trail byte of a double-byte name may be 0x5C.
  const std::wstring wide = Widen(*osPath);
  for (size_t end = 1; end <= wide.size(); ++end) {
    if (end < wide.size() && wide[end] != L'\\' && wide[end] != L'/') {
      continue;
    }
    // A drive ("C:") or a folder that is there already is no fault.
    if (wide[end - 1] == L':') continue;
    const std::wstring part = wide.substr(0, end);
    if (CreateDirectoryW(part.c_str(), nullptr) != 0) continue;
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(part.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return static_cast<int32_t>(error);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return ERROR_ALREADY_EXISTS;  // a file where a folder should go
    }
  }
  return KindOf(*osPath) == EntryKind::Directory ? 0 : ERROR_DIRECTORY;
}

char PathSeparator() { return '\\'; }

Text MissingPathNote(std::string_view path) {
  if (path.find('?') == std::string_view::npos) return Text();
  return " (each ? stands for a character that this system's code page "
         "cannot hold: rename the file)";
}

size_t FileNameStart(std::string_view path) {
  // A separator or a drive's colon, never the trail byte of a lead byte.
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const uint8_t byte = ByteAt(path, i);
    if (gAnsiLeadBytes.Has(byte) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (byte == '\\' || byte == '/' || byte == ':') start = i + 1;
  }
  return start;
}

OutputFile::~OutputFile() {
  if (FHandle != -1) CloseHandle(AsHandle(FHandle));
}

int32_t OutputFile::CreateNew(std::string_view path) {
  const std::optional<std::string> osPath = OsPath(path);
  if (!osPath) return ERROR_INVALID_NAME;
  const HANDLE handle =
      CreateFileA(osPath->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      return kNameTaken;
    }
    return static_cast<int32_t>(error);
  }
  FHandle = reinterpret_cast<intptr_t>(handle);
  return 0;
}

int32_t OutputFile::Write(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const auto piece = static_cast<DWORD>(count < kMaxTransfer ? count
                                                               : kMaxTransfer);
    DWORD written = 0;
    if (WriteFile(AsHandle(FHandle), bytes, piece, &written, nullptr) == 0) {
      return static_cast<int32_t>(GetLastError());
    }
    if (written == 0) return ERROR_DISK_FULL;
    bytes += written;
    count -= written;
  }
  return 0;
}

int32_t OutputFile::Close() {
  if (FHandle == -1) return 0;
  const HANDLE handle = AsHandle(FHandle);
  FHandle = -1;
  return CloseHandle(handle) != 0 ? 0 : static_cast<int32_t>(GetLastError());
}

int32_t RenameFile(std::string_view from, std::string_view to, bool replace) {
  const std::optional<std::string> osFrom = OsPath(from);
  const std::optional<std::string> osTo = OsPath(to);
  if (!osFrom || !osTo) return ERROR_INVALID_NAME;
  const DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
  if (MoveFileExA(osFrom->c_str(), osTo->c_str(), flags) != 0) return 0;
  const DWORD error = GetLastError();
  if (!replace &&
      (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
    return kNameTaken;
  }
  return static_cast<int32_t>(error);
}

bool RemoveFile(std::string_view path) {
  const std::optional<std::string> osPath = OsPath(path);
  return osPath && DeleteFileA(osPath->c_str()) != 0;
}

Text ErrorText(int32_t code) {
  switch (code) {
    case kNameTaken: return "the name is taken";
    case ERROR_FILE_NOT_FOUND: return "file not found";
    case ERROR_PATH_NOT_FOUND: return "folder not found";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "disk full";
    case ERROR_WRITE_PROTECT: return "the medium is write-protected";
    case ERROR_INVALID_NAME: return "the name is not valid here";
    case ERROR_ALREADY_EXISTS: return "a file of that name is in the way";
    case ERROR_FILENAME_EXCED_RANGE: return "the path is too long";
    default: return "system error " + std::to_string(code);
  }
}

std::string_view LineEnd() { return "\r\n"; }

bool StdErrIsTerminal() {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) == FILE_TYPE_CHAR;
}

int32_t WriteStdErr(const uint8_t* bytes, size_t count) {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return ERROR_INVALID_HANDLE;
  }
  while (count > 0) {
    const auto piece = static_cast<DWORD>(count < kMaxTransfer ? count
                                                               : kMaxTransfer);
    DWORD written = 0;
    if (WriteFile(handle, bytes, piece, &written, nullptr) == 0) {
      return static_cast<int32_t>(GetLastError());
    }
    if (written == 0) return ERROR_DISK_FULL;
    bytes += written;
    count -= written;
  }
  return 0;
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
