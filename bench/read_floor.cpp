// The floor a converter that follows the reading rules cannot go below:
// the game file read in one read into one buffer of fresh memory, as the
// converter reads it, then the document's bytes written to standard output
// in 128-byte writes, as `dd ibs=1M obs=128` writes them.
//
//   read_floor GAME DOCUMENT
//
// It converts nothing: DOCUMENT is the converter's output for GAME, made
// beforehand. The fresh buffer is anonymous memory with huge pages advised,
// as the converter's own.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

bool WriteAll(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = write(1, bytes, count);
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// Reads `path` whole into fresh memory; returns its first byte (so that the
// read cannot be left out), or -1 on failure.
int ReadGame(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd == -1 || fstat(fd, &info) != 0 || info.st_size <= 0) return -1;
  const auto size = static_cast<size_t>(info.st_size);
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) return -1;
  madvise(memory, size, MADV_HUGEPAGE);
  auto* const bytes = static_cast<uint8_t*>(memory);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, bytes + done, size - done);
    if (n <= 0) return -1;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return bytes[0];
}

// Copies `path` to standard output: 1 MiB reads, 128-byte writes.
bool WriteDocument(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd == -1) return false;
  static uint8_t block[1 << 20];
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n < 0) return false;
    if (n == 0) break;
    const auto got = static_cast<size_t>(n);
    for (size_t at = 0; at < got; at += 128) {
      if (!WriteAll(block + at, got - at < 128 ? got - at : 128)) return false;
    }
  }
  close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: read_floor GAME DOCUMENT\n", stderr);
    return 2;
  }
  if (ReadGame(argv[1]) < 0) {
    std::perror(argv[1]);
    return 1;
  }
  if (!WriteDocument(argv[2])) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
