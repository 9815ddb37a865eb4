/*
 * Runs a program as a child process on POSIX. The parent forks, and the child redirects standard
 * output and error, changes directory, limits its memory and calls execv. The parent reads the
 * pipe to its end before waiting, so a child with a lot of output never blocks on a full pipe.
 */
#include "testing/run_program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace pelorin::testing {
namespace {

// In the child: points standard output where `options` says.
void RedirectStdOut(const RunOptions& options, int writeEnd) {
  switch (options.Target) {
    case StdOutTarget::Pipe:
    case StdOutTarget::BrokenPipe:
      dup2(writeEnd, 1);
      break;
    case StdOutTarget::Closed:
      close(1);
      break;
    case StdOutTarget::File: {
      const int fd = open(options.StdOutPath.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // Setup failures exit with 124 to 126 and a failed execv exits with 127, so the caller sees
      // them as exit codes.
      if (fd < 0) _exit(125);
      dup2(fd, 1);
      close(fd);
      break;
    }
  }
  // Without this, a second write end would stay open in the child.
  close(writeEnd);
}

}  // namespace

ProgramResult RunProgram(const std::string& program,
                         const std::vector<Text>& args,
                         const RunOptions& options) {
  ProgramResult result;
  int fds[2];
  // ExitCode stays -1 when no pipe can be made.
  if (pipe(fds) != 0) return result;
  // With no reader left anywhere, the child's first write fails at once.
  if (options.Target == StdOutTarget::BrokenPipe) {
    close(fds[0]);
    fds[0] = -1;
  }
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into words, which outlive execv in the child.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (fds[0] >= 0) close(fds[0]);
    RedirectStdOut(options, fds[1]);
    if (!options.StdErrPath.empty()) {
      const int fd = open(options.StdErrPath.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(125);
      dup2(fd, 2);
      close(fd);
    }
    if (!options.WorkDir.empty() && chdir(options.WorkDir.c_str()) != 0) {
      _exit(126);
    }
    if (options.AddressSpaceLimit != 0) {
      const rlimit limit = {options.AddressSpaceLimit,
                            options.AddressSpaceLimit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(124);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent must drop its write end, or read would never see end of file.
  close(fds[1]);
  if (fds[0] >= 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
      result.Output.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
  }
  int status = 0;
  // A child killed by a signal leaves ExitCode at -1.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.ExitCode = WEXITSTATUS(status);
  }
  return result;
}

std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") +
                        "/pelorin_test_XXXXXX";
  // mkdtemp fills in the six X's in place; on failure the result is empty.
  if (mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  const std::string command = "rm -rf '" + path + "'";
  if (std::system(command.c_str()) != 0) return;
}

}  // namespace pelorin::testing
