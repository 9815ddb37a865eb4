// The platform layer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace pelorin::platform {
namespace {

int gArgc = 0;
char** gArgv = nullptr;
bool gStdOutClosed = false;

// An OS path must not hold a NUL byte; such a path names nothing.
std::optional<std::string> OsPath(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(path);
}

// Writes all `count` bytes to the descriptor `fd`; 0, or an errno value.
int32_t WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

void StartUp(int argc, char** argv) {
  gArgc = argc;
  gArgv = argv;
  // A reader that quits early must give an ordinary write error, not a signal.
  signal(SIGPIPE, SIG_IGN);
  // A closed standard handle is taken by /dev/null, so that no file opened
  // later lands on it; a closed standard output still fails to open.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == 1) gStdOutClosed = true;
    const int opened = open("/dev/null", O_RDWR);
    if (opened != -1 && opened != fd) close(opened);
  }
}

std::vector<Text> ArgumentWords() {
  std::vector<Text> words;
  for (int i = 1; i < gArgc; ++i) words.emplace_back(gArgv[i]);
  return words;
}

Text ModuleFileName() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  Text path = n > 0 ? Text(buffer, static_cast<size_t>(n))
                    : Text(gArgc > 0 ? gArgv[0] : "Pelorin");
  const size_t slash = path.rfind('/');
  return slash == Text::npos ? path : path.substr(slash + 1);
}

CodePage AnsiCodePage() { return 0; }
ByteSet AnsiLeadBytes() { return ByteSet(); }

size_t MaxFullPathLength() { return PATH_MAX - 1; }

std::optional<Text> FullPath(std::string_view path) {
  if (path.empty()) return Text();  // an empty argument names nothing
  Text joined;
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return std::nullopt;
    joined = cwd;
    joined += '/';
  }
  joined += path;
  // Lexical resolution, as the user typed it: links are not followed.
  std::vector<std::string_view> segments;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? "" : rest.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  Text full;
  for (std::string_view segment : segments) {
    full += '/';
    full += segment;
  }
  if (full.empty()) return Text("/");
  if (joined.back() == '/') full += '/';
  return full;
}

bool FileExists(std::string_view path) {
  const std::optional<std::string> osPath = OsPath(path);
  struct stat info;
  if (!osPath || stat(osPath->c_str(), &info) != 0) return false;
  return !S_ISDIR(info.st_mode);
}

InputFile::~InputFile() {
  if (FHandle != -1) close(static_cast<int>(FHandle));
}

bool InputFile::Open(std::string_view path) {
  const std::optional<std::string> osPath = OsPath(path);
  if (!osPath) return false;
  // O_NONBLOCK: a FIFO without a writer must not hold the open.
  const int fd = open(osPath->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd == -1) return false;
  FHandle = fd;
  return true;
}

std::optional<uint64_t> InputFile::Size() {
  struct stat info;
  if (fstat(static_cast<int>(FHandle), &info) != 0) return std::nullopt;
  if (!S_ISREG(info.st_mode) || info.st_size < 0) return 0;
  return static_cast<uint64_t>(info.st_size);
}

int64_t InputFile::Read(uint8_t* buffer, size_t count) {
  // A large read fills fresh zeroed memory (AllocateZeroed) from its start:
  // huge pages take it in a few faults instead of one per 4 KiB page. Only
  // whole huge pages inside the buffer are advised, so that nothing past
  // the bytes being read can become resident; a failed advice is harmless.
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<uintptr_t>(buffer);
  const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (begin + count) & ~(kHugePage - 1);
  if (last > first) {
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
  for (;;) {
    const ssize_t n = read(static_cast<int>(FHandle), buffer, count);
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

void* AllocateZeroed(size_t bytes) {
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

void FreeZeroed(void* memory, size_t bytes) { munmap(memory, bytes); }

void DiscardPages(void* memory, size_t bytes) {
  const auto pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(memory);
  const uintptr_t first = (begin + pageSize - 1) & ~(pageSize - 1);
  const uintptr_t last = (begin + bytes) & ~(pageSize - 1);
  if (last > first) {
    madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  }
}

EntryKind KindOf(std::string_view path) {
  const std::optional<std::string> osPath = OsPath(path);
  struct stat info;
  if (!osPath || stat(osPath->c_str(), &info) != 0) return EntryKind::None;
  return S_ISDIR(info.st_mode) ? EntryKind::Directory : EntryKind::File;
}

std::optional<std::vector<DirectoryEntry>> ListDirectory(
    std::string_view path) {
  const std::optional<std::string> osPath = OsPath(path);
  if (!osPath) return std::nullopt;
  DIR* directory = opendir(osPath->c_str());
  if (directory == nullptr) return std::nullopt;
  std::vector<DirectoryEntry> entries;
  std::string full = *osPath;
  if (full.empty() || full.back() != '/') full += '/';
  const size_t base = full.size();
  while (const dirent* d = readdir(directory)) {
    const std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry entry;
    entry.Name = Text(name);
    full.resize(base);
    full += name;
    struct stat info;
    if (lstat(full.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
      entry.IsLink = true;
    }
    entry.Kind = KindOf(full);
    entries.push_back(std::move(entry));
  }
  closedir(directory);
  return entries;
}

char PathSeparator() { return '/'; }

Text MissingPathNote(std::string_view) { return Text(); }

size_t FileNameStart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

int32_t MakeDirectories(std::string_view path) {
  const std::optional<std::string> osPath = OsPath(path);
  if (!osPath || osPath->empty()) return ENOENT;
  if (KindOf(*osPath) == EntryKind::Directory) return 0;
  // Each folder from the top down; one that is there already is no fault.
  for (size_t end = 1; end <= osPath->size(); ++end) {
    if (end < osPath->size() && (*osPath)[end] != '/') continue;
    const std::string part = osPath->substr(0, end);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  }
  return KindOf(*osPath) == EntryKind::Directory ? 0 : ENOTDIR;
}

OutputFile::~OutputFile() {
  if (FHandle != -1) close(static_cast<int>(FHandle));
}

int32_t OutputFile::CreateNew(std::string_view path) {
  const std::optional<std::string> osPath = OsPath(path);
  if (!osPath) return ENOENT;
  const int fd = open(osPath->c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd == -1) return errno == EEXIST ? kNameTaken : errno;
  FHandle = fd;
  return 0;
}

int32_t OutputFile::Write(const uint8_t* bytes, size_t count) {
  return WriteAll(static_cast<int>(FHandle), bytes, count);
}

int32_t OutputFile::Close() {
  if (FHandle == -1) return 0;
  const int fd = static_cast<int>(FHandle);
  FHandle = -1;
  return close(fd) == 0 ? 0 : errno;
}

int32_t RenameFile(std::string_view from, std::string_view to, bool replace) {
  const std::optional<std::string> osFrom = OsPath(from);
  const std::optional<std::string> osTo = OsPath(to);
  if (!osFrom || !osTo) return ENOENT;
  if (replace) {
    return rename(osFrom->c_str(), osTo->c_str()) == 0 ? 0 : errno;
  }
  // A second name made by link() is never put over an existing one; on a
  // file system without links the check before the rename must do.
  if (link(osFrom->c_str(), osTo->c_str()) == 0) {
    unlink(osFrom->c_str());
    return 0;
  }
  if (errno == EEXIST) return kNameTaken;
  struct stat info;
  if (lstat(osTo->c_str(), &info) == 0) return kNameTaken;
  return rename(osFrom->c_str(), osTo->c_str()) == 0 ? 0 : errno;
}

bool RemoveFile(std::string_view path) {
  const std::optional<std::string> osPath = OsPath(path);
  return osPath && unlink(osPath->c_str()) == 0;
}

Text ErrorText(int32_t code) {
  if (code == kNameTaken) return "the name is taken";
  char buffer[256];
  // The GNU strerror_r returns its text, which may not be in the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  Text words = text != nullptr ? text : "error " + std::to_string(code);
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z') {
    words[0] = static_cast<char>(words[0] + 0x20);
  }
  return words;
}

std::string_view LineEnd() { return "\n"; }

bool StdErrIsTerminal() { return isatty(2) == 1; }

int32_t WriteStdErr(const uint8_t* bytes, size_t count) {
  return WriteAll(2, bytes, count);
}

StdOutState OpenStdOut() {
  StdOutState state;
  if (gStdOutClosed || fcntl(1, F_GETFL) == -1) {
    state.OpenError = kStdOutOpenError;
    return state;
  }
  state.IsTerminal = isatty(1) == 1;
  return state;
}

int32_t WriteStdOut(const uint8_t* bytes, size_t count) {
  return WriteAll(1, bytes, count);
}

Text InOutErrorMessage(int32_t code) {
  return "I/O error " + std::to_string(code);
}

}  // namespace pelorin::platform
